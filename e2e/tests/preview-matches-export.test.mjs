// The preview shows what the export renders. A short project made here (a
// moving photo, a portrait photo behind a crop mask, a clip with rotation
// metadata, a dissolve and a wipe) is painted by the preview at five times
// and exported through the app; the exported frames at those times are
// compared with the painted ones, both scaled to 320×180.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { run } from "../lib/app.mjs";
import {
  byText,
  editorMounted,
  makeEditorHome,
  screenshotDir,
  startEditor,
  storeCall,
} from "../lib/editor_session.mjs";
import {
  arrangeVisuals,
  createProjectWithMedia,
  ffmpeg,
  meanAbsDiff,
  openTimelineTab,
  scrubTo,
  settledPicture,
} from "../lib/preview_session.mjs";
import { By, until } from "selenium-webdriver";

const W = 320;
const H = 180;
const FPS = 30;
const MAX_MEAN_DIFF = 8;
/** Times (ms) on whole export frames: the moving photo, mid-dissolve, the masked portrait, mid-wipe, the turned clip. */
const TIMES = [500, 1700, 2400, 3100, 4000];

let home;
let visuals;
let music;
before(async () => {
  home = makeEditorHome("match");
  visuals = path.join(home.dirs.home, "Pictures", "match");
  music = path.join(home.dirs.home, "Music", "match");
  for (const d of [visuals, music]) mkdirSync(d, { recursive: true });
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=1600x1200",
    "-frames:v",
    "1",
    "-q:v",
    "2",
    path.join(visuals, "a-moving.jpg"),
  );
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "smptehdbars=size=900x1600",
    "-frames:v",
    "1",
    "-q:v",
    "2",
    path.join(visuals, "b-portrait.jpg"),
  );
  const plain = path.join(home.dirs.root, "plain.mp4");
  await ffmpeg(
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
    plain,
  );
  // The same frames, marked to be shown turned a quarter (a phone held upright).
  await ffmpeg("-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", path.join(visuals, "c-turned.mp4"));
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=5", path.join(music, "song.mp3"));
});
after(() => home?.remove());

async function exportedFrame(video, ms) {
  const n = Math.round((ms * FPS) / 1000);
  const { stdout } = await run(
    "ffmpeg",
    [
      "-v",
      "error",
      "-i",
      video,
      "-vf",
      `select=eq(n\\,${n}),scale=${W}:${H}:flags=area`,
      "-frames:v",
      "1",
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "-",
    ],
    { encoding: "buffer", maxBuffer: 16 << 20 },
  );
  return stdout;
}

test("the preview paints what the export renders", async () => {
  const app = await startEditor(home);
  try {
    const d = app.driver;
    assert.ok(await editorMounted(d), "the application frame did not mount");
    await createProjectWithMedia(d, home, "Match Show", { music, visuals });
    const probed = await storeCall(d, "return store().project.library.map((a) => [a.path.split('/').pop(), a.probe]);");
    const turned = probed.find(([name]) => name === "c-turned.mp4");
    assert.equal(Math.abs(turned[1].rotation) % 180, 90, `the clip carries a quarter turn: ${JSON.stringify(turned)}`);
    await arrangeVisuals(d, {
      "a-moving.jpg": {
        durationMs: 2000,
        transitionOut: { type: "dissolve", durationMs: 600 },
        transform: {
          mode: "kenBurns",
          kenBurns: {
            from: { scale: 1, panX: 0.3, panY: 0.5 },
            to: { scale: 1.4, panX: 0.7, panY: 0.4 },
            easing: "linear",
          },
        },
      },
      "b-portrait.jpg": {
        durationMs: 2000,
        transitionOut: { type: "wipe", durationMs: 600 },
        transform: {
          mode: "static",
          static: { scale: 1.2, panX: 0.5, panY: 0.3 },
          cropEnabled: true,
          viewportInsets: { left: 0.1, right: 0.15, top: 0.05, bottom: 0.1 },
        },
      },
      "c-turned.mp4": { durationMs: 2000, transform: { mode: "static", static: { scale: 1, panX: 0.5, panY: 0.5 } } },
    });

    await openTimelineTab(d);
    const painted = [];
    for (const ms of TIMES) {
      await scrubTo(d, ms);
      painted.push(await settledPicture(d, W, H));
    }
    const element = await d.executeScript(
      "return Array.from(document.querySelectorAll('video')).map((v) => [v.videoWidth, v.videoHeight]);",
    );

    const video = path.join(home.dirs.home, "Videos", "match.mp4");
    mkdirSync(path.dirname(video), { recursive: true });
    await (await byText(d, "[role=tab]", "Export")).click();
    await byText(d, "p", "1 job ready");
    home.answer({ save: video });
    await (await byText(d, "button:not([role=tab])", "Export")).click();
    const outcome = await (
      await d.wait(until.elementLocated(By.xpath("//*[text()='Export complete' or text()='Export failed']")), 120000)
    ).getText();
    assert.equal(outcome, "Export complete");

    mkdirSync(screenshotDir, { recursive: true });
    const report = [];
    for (const [i, ms] of TIMES.entries()) {
      const exported = await exportedFrame(video, ms);
      assert.equal(exported.length, W * H * 3, `an exported frame at ${ms} ms`);
      const diff = meanAbsDiff(painted[i], exported);
      report.push(`${ms} ms: ${diff.toFixed(2)}`);
      for (const [kind, rgb] of [
        ["preview", painted[i]],
        ["export", exported],
      ]) {
        const raw = path.join(home.dirs.root, `match-${ms}-${kind}.rgb`);
        writeFileSync(raw, rgb);
        await ffmpeg(
          "-f",
          "rawvideo",
          "-pix_fmt",
          "rgb24",
          "-s",
          `${W}x${H}`,
          "-i",
          raw,
          path.join(screenshotDir, `match-${ms}-${kind}.png`),
        );
      }
    }
    console.log(
      `preview against export, mean absolute difference per channel (of 255): ${report.join(", ")}; video elements ${JSON.stringify(element)}`,
    );
    for (const [i, ms] of TIMES.entries()) {
      const diff = meanAbsDiff(painted[i], await exportedFrame(video, ms));
      assert.ok(diff <= MAX_MEAN_DIFF, `at ${ms} ms the preview differs by ${diff.toFixed(2)} (of 255)`);
    }
  } finally {
    await app.stop();
  }
});
