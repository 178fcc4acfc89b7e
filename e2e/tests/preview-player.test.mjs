// The preview player in the real window with media generated here: the
// Timeline tab's time text, playing to the end and again from the start,
// scrubbing past the end, a gap's placeholder, an MP4 clip played by the web
// view, a Matroska clip shown by extracted stills and a song that cannot be
// decoded muted with a warning.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import {
  byText,
  editorMounted,
  makeEditorHome,
  screenshot,
  screenshotDir,
  startEditor,
} from "../lib/editor_session.mjs";
import {
  arrangeVisuals,
  canvasRgb,
  createProjectWithMedia,
  ffmpeg,
  isPlaceholder,
  openTimelineTab,
  playButton,
  scrubTo,
  settledPicture,
  timeText,
  waitForTimeText,
} from "../lib/preview_session.mjs";

let home;
let visuals;
let music;
before(async () => {
  home = makeEditorHome("preview");
  visuals = path.join(home.dirs.home, "Pictures", "show");
  music = path.join(home.dirs.home, "Music", "show");
  for (const d of [visuals, music]) mkdirSync(d, { recursive: true });
  await ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360", "-frames:v", "1", path.join(visuals, "a-photo.jpg"));
  const clip = [
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=320x180:rate=25",
    "-t",
    "3",
    "-pix_fmt",
    "yuv420p",
    "-c:v",
    "libx264",
  ];
  await ffmpeg(...clip, "-movflags", "+faststart", path.join(visuals, "b-clip.mp4"));
  // Ut Video in Matroska: the web view accepts the container but cannot decode the video.
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "smptebars=size=320x180:rate=25",
    "-t",
    "3",
    "-pix_fmt",
    "yuv420p",
    "-c:v",
    "utvideo",
    path.join(visuals, "c-clip.mkv"),
  );
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=6", path.join(music, "a-good.mp3"));
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=660:duration=6", path.join(music, "b-bad.mp3"));
});
after(() => home?.remove());

/** Stills extracted by ffmpeg so far (the app keeps them in its own folder of the temporary directory). */
const stills = () => {
  const dir = path.join(home.dirs.temp, `slideshow-preview-${process.geteuid()}`);
  return existsSync(dir) ? readdirSync(dir).filter((f) => f.startsWith("slideshow-preview-frame-")) : [];
};

test("the Timeline tab plays the preview with its music", async () => {
  const app = await startEditor(home);
  try {
    const d = app.driver;
    assert.ok(await editorMounted(d), "the application frame did not mount");
    await createProjectWithMedia(d, home, "Preview Show", { music, visuals });
    const layout = await arrangeVisuals(d, {
      "a-photo.jpg": { durationMs: 2000 },
      "b-clip.mp4": { durationMs: 2000 },
      "c-clip.mkv": { durationMs: 2000 },
    });
    assert.deepEqual(layout, [
      ["a-photo.jpg", 2000],
      ["b-clip.mp4", 2000],
      ["c-clip.mkv", 2000],
    ]);
    // The song was probed whole; from now on neither the web view nor ffmpeg can decode it.
    writeFileSync(path.join(music, "b-bad.mp3"), Buffer.alloc(4096, 7));

    await openTimelineTab(d);
    await waitForTimeText(d, "0:00 / 0:12");
    await screenshot(d, "preview-01-timeline-tab");

    // Scrubbing past the end stops at the total.
    await scrubTo(d, 20000);
    await waitForTimeText(d, "0:12 / 0:12");

    // A gap: the music runs on after the last visual clip.
    await scrubTo(d, 9000);
    await waitForTimeText(d, "0:09 / 0:12");
    const canvas = await d.findElement(By.css("canvas[aria-label='Tessavolta preview canvas']"));
    const gap = await d.wait(async () => {
      const rgb = await canvasRgb(d, 320, 180);
      return isPlaceholder(rgb) ? rgb : null;
    }, 10000);
    assert.ok(gap, "the gap shows the placeholder card");
    mkdirSync(screenshotDir, { recursive: true });
    const shot = Buffer.from(await canvas.takeScreenshot(), "base64");
    writeFileSync(path.join(screenshotDir, "preview-02-no-clip.png"), shot);
    assert.ok(shot.length > 0);
    const painted = await d.executeScript(
      `const c = document.querySelector("canvas[aria-label='Tessavolta preview canvas']");
       const px = c.getContext("2d").getImageData(c.width / 2 - 80, c.height / 2 - 10, 160, 20).data;
       let light = 0;
       for (let i = 0; i < px.length; i += 4) if (px[i] > 0x60) light++;
       return light;`,
    );
    assert.ok(painted > 20, `the message "No clip at playhead" is written (${painted} light pixels)`);

    // At rest the MP4 clip is shown by a still of its frame that ffmpeg, the
    // export's decoder, extracts, though the web view could play it (at 2.2 s
    // the next clip is still beyond the look-ahead).
    const atRest = stills().length;
    await scrubTo(d, 2200);
    await d.wait(async () => stills().length > atRest, 30000, "no still was extracted for the MP4 clip at rest");
    const mp4 = await settledPicture(d, 320, 180);
    const before = stills().length;
    const natively = await d.executeScript(
      "return ['video/mp4', 'video/x-matroska'].map((t) => document.createElement('video').canPlayType(t));",
    );

    // The Matroska clip is shown by stills that ffmpeg extracts.
    await scrubTo(d, 5000);
    await d.wait(async () => stills().length > before, 30000, "no still was extracted for the Matroska clip");
    await settledPicture(d, 320, 180, { unlike: mp4 });
    await screenshot(d, "preview-03-matroska");

    // Play from the start to the end.
    await scrubTo(d, 0);
    await waitForTimeText(d, "0:00 / 0:12");
    await (await playButton(d, "Play preview")).click();
    await playButton(d, "Pause preview");
    await d.wait(async () => Number((await timeText(d)).slice(2, 4)) >= 2, 20000, "the playhead never passed 0:02");
    await screenshot(d, "preview-04-playing-mp4");
    await playButton(d, "Play preview", 60000);
    assert.equal(await timeText(d), "0:12 / 0:12");

    // The undecodable song was muted and reported.
    const log = await d.findElement(By.css("button[aria-label='Event log']"));
    await log.click();
    await d.wait(
      until.elementLocated(By.xpath("//*[starts-with(normalize-space(text()), 'Preview muted audio for clip ')]")),
      10000,
    );
    await screenshot(d, "preview-05-muted-warning");
    await log.click();
    await d.wait(
      async () => (await d.findElements(By.css("[role=dialog][aria-label='Event log']"))).length === 0,
      10000,
    );

    // Play again restarts at 0:00.
    await (await playButton(d, "Play preview")).click();
    await playButton(d, "Pause preview");
    await d.wait(
      async () => /^0:0[0-9] \/ 0:12$/.test(await timeText(d)),
      20000,
      "playing again did not start at 0:00",
    );
    await (await playButton(d, "Pause preview")).click();
    await playButton(d, "Play preview");
    console.log(`canPlayType mp4/mkv: ${JSON.stringify(natively)}`);
  } catch (error) {
    await screenshot(app.driver, "preview-failure").catch(() => undefined);
    throw error;
  } finally {
    await app.stop();
  }
});
