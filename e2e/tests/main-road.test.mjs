// The main road of a new user, in the real app with media generated here:
// create a project, import photos and a song, export an MP4 and check it
// with ffprobe, cancel a second export, keep a setting across a restart; an
// export that fails on a photo broken after its import.
// Each main screen is saved as a screenshot (see harness.mjs).
//
// ffmpeg is a stand-in that forwards to the real one; the second export's
// run is held until the test has cancelled it, so the cancel always meets a
// running export.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  byText,
  clickControl,
  element,
  exportFinished,
  ffmpeg,
  importFolder,
  inPage,
  makeFfmpegStandin,
  makeHome,
  processExists,
  run,
  screenshot,
  startSession,
  storeWait,
  waitForEditor,
} from "../lib/harness.mjs";

let home;
let photos;
let music;
let standin;
before(async () => {
  home = makeHome("road");
  photos = path.join(home.dirs.home, "Pictures", "trip");
  music = path.join(home.dirs.home, "Music", "trip");
  for (const d of [photos, music, path.join(home.dirs.home, "Shows"), path.join(home.dirs.home, "Videos")]) {
    mkdirSync(d, { recursive: true });
  }
  for (const [i, colour] of ["red", "green", "blue"].entries()) {
    await ffmpeg("-f", "lavfi", "-i", `color=c=${colour}:s=320x180`, "-frames:v", "1", path.join(photos, `p${i}.jpg`));
  }
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=4", path.join(music, "song.mp3"));
  standin = await makeFfmpegStandin(path.join(home.dirs.root, "ffmpeg-standin"));
});
after(() => {
  standin?.release();
  home?.remove();
});

/** The outcome card of the export that just ended, and the alert's text on a failure. */
async function exportOutcome(d) {
  const { status } = await exportFinished(d);
  const card = await d.findElement(
    By.xpath("//*[text()='Export complete' or text()='Export failed' or text()='Export cancelled.']"),
  );
  const text = await card.getText();
  const failure = status === "error" ? await d.findElement(By.css("[role=alert]")).getText() : "";
  return { status, text, failure };
}

async function checkExportedFile(video, timelineMs) {
  const { stdout } = await run("ffprobe", [
    "-v",
    "error",
    "-show_entries",
    "stream=codec_name:format=duration",
    "-of",
    "json",
    video,
  ]);
  const info = JSON.parse(stdout);
  assert.deepEqual(info.streams.map((s) => s.codec_name).sort(), ["aac", "h264"]);
  assert.ok(
    Math.abs(Number(info.format.duration) * 1000 - timelineMs) < 200,
    `${info.format.duration} s against ${timelineMs} ms`,
  );
}

/** A second export, held in ffmpeg, cancelled from the Export tab: nothing stays on disk. */
async function cancelHeldExport(d, video) {
  const folder = path.join(path.dirname(video), "cancelled");
  mkdirSync(folder);
  const second = path.join(folder, "cancelled.mp4");
  standin.hold();
  home.answer({ save: second });
  await (await byText(d, "button:not([role=tab])", "Export")).click();
  const pid = await standin.started();
  // The held run writes into the export's partial file: hidden, with a
  // random part, so that no file of the user's is ever taken for it.
  const partials = readdirSync(folder);
  assert.equal(partials.length, 1, partials.join(", "));
  assert.match(partials[0], /^\.cancelled\.mp4\.[0-9a-f]{32}\.partial$/);
  await clickControl(d, await byText(d, "button", "Cancel"));
  const { status, text } = await exportOutcome(d);
  assert.deepEqual([status, text], ["cancelled", "Export cancelled."]);
  // The app killed the held run and reaped it before it answered.
  assert.equal(processExists(pid), false, `ffmpeg ${pid} is still there`);
  assert.equal(existsSync(second), false);
  assert.equal(existsSync(`${second}.partial`), false);
  assert.deepEqual(readdirSync(folder), []);
}

test("a new user creates a project, imports media, exports an MP4, cancels one, and keeps a setting", async () => {
  const shows = path.join(home.dirs.home, "Shows");
  const projectFile = path.join(shows, "road-trip", "road-trip.slideshow.json");
  const video = path.join(home.dirs.home, "Videos", "road-trip.mp4");
  let app = await startSession(home, { env: standin.env });
  try {
    const d = app.driver;
    await waitForEditor(d);
    await screenshot(d, "road-01-empty-state");
    home.answer({ open: shows });
    await (await byText(d, "button", "New")).click();
    await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys("Road Trip");
    await (await byText(d, "button", "Select parent folder")).click();
    await element(d, `[role=dialog] span[title="${shows}"]`);
    await screenshot(d, "road-02-create-dialog");
    await (await byText(d, "button", "Create")).click();
    assert.equal(await storeWait(d, "store().filePath"), projectFile);

    await importFolder(d, home, music, "audio");
    await importFolder(d, home, photos, "visuals");
    const timelineMs = await inPage(
      d,
      "return store().project.timeline.songClips.reduce((t, c) => t + c.durationMs, 0);",
    );
    assert.ok(timelineMs > 3500, `timeline of ${timelineMs} ms`);
    await screenshot(d, "road-03-workspace");

    await (await byText(d, "[role=tab]", "Export")).click();
    await byText(d, "p", "1 job ready");
    await screenshot(d, "road-04-export-tab");
    home.answer({ save: video });
    await (await byText(d, "button:not([role=tab])", "Export")).click();
    const { status, text, failure } = await exportOutcome(d);
    await screenshot(d, "road-05-export-outcome");
    assert.deepEqual([status, text], ["success", "Export complete"], failure);
    await checkExportedFile(video, timelineMs);
    await cancelHeldExport(d, video);

    await (await byText(d, "[role=tab]", "Settings")).click();
    await d.findElement(By.xpath("//label[.//*[text()='Copy to project folder']]")).click();
    await screenshot(d, "road-06-settings-tab");
    await (await byText(d, "button", "Save")).click();
    await storeWait(d, "!store().isDirty");
  } finally {
    await app.stop();
  }

  app = await startSession(home, { env: standin.env });
  try {
    const d = app.driver;
    await waitForEditor(d);
    await screenshot(d, "road-07-recent-projects");
    await (await byText(d, "button", `Open Road Trip at ${projectFile}`)).click();
    await storeWait(d, "store().project");
    const kept = await inPage(
      d,
      "const p = store().project; return [p.name, p.clipRemovalSettings.defaultMediaImportStorage];",
    );
    assert.deepEqual(kept, ["Road Trip", "project_copy"]);
  } finally {
    await app.stop();
  }
});

test("an export that fails on a photo broken after its import says so in plain words, the tool's lines in the event log", async () => {
  const shows = path.join(home.dirs.home, "Shows");
  const broken = path.join(home.dirs.home, "Pictures", "broken");
  mkdirSync(broken, { recursive: true });
  for (const [i, colour] of ["yellow", "purple"].entries()) {
    await ffmpeg("-f", "lavfi", "-i", `color=c=${colour}:s=320x180`, "-frames:v", "1", path.join(broken, `b${i}.jpg`));
  }
  const app = await startSession(home);
  try {
    const d = app.driver;
    await waitForEditor(d);
    home.answer({ open: shows });
    await (await byText(d, "button", "New")).click();
    await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys("Broken Photo");
    await (await byText(d, "button", "Select parent folder")).click();
    await element(d, `[role=dialog] span[title="${shows}"]`);
    await (await byText(d, "button", "Create")).click();
    await storeWait(d, "store().filePath");
    await importFolder(d, home, music, "audio");
    await importFolder(d, home, broken, "visuals");
    // After the import the photo is replaced on disk by a JPEG whose data is broken.
    const photo = path.join(broken, "b1.jpg");
    const bytes = readFileSync(photo);
    writeFileSync(photo, Buffer.concat([bytes.subarray(0, bytes.length / 3), Buffer.alloc(4096, 0x5a)]));

    await (await byText(d, "[role=tab]", "Export")).click();
    await byText(d, "p", "1 job ready");
    home.answer({ save: path.join(home.dirs.home, "Videos", "broken-photo.mp4") });
    await (await byText(d, "button:not([role=tab])", "Export")).click();
    const { status, text, failure } = await exportOutcome(d);
    await screenshot(d, "road-08-export-failed");
    assert.deepEqual([status, text], ["error", "Export failed"]);
    // The message names the photo in the user's words, without the tool's own lines.
    assert.match(failure, /b1\.jpg/);
    assert.doesNotMatch(failure, /ffmpeg|mjpeg|@ 0x|exit status|exited with|kind=/i, failure);

    await (await byText(d, "button", "Event log")).click();
    const log = await d.findElement(By.css('[role=dialog][aria-label="Event log"]'));
    const entry = await log.getText();
    assert.match(entry, /Export failed: .*b1\.jpg/, entry);
    // The details hold what the decoder said, for a report.
    const details = await d.executeScript(
      "return [...document.querySelectorAll('[role=dialog][aria-label=\"Event log\"] details pre')].map((p) => p.textContent);",
    );
    assert.ok(
      details.some((t) => /b1\.jpg/.test(t) && /mjpeg|jpeg|invalid|decod/i.test(t)),
      JSON.stringify(details),
    );
  } finally {
    await app.stop();
  }
});
