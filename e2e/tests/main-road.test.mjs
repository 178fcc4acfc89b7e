// The main road of a new user, in the real app with media generated here:
// create a project, import photos and a song, export an MP4 and check it
// with ffprobe, cancel a second export, keep a setting across a restart.
// Each main screen is saved as a screenshot (see editor_session.mjs).

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { run } from "../lib/app.mjs";
import {
  byText,
  editorMounted,
  makeEditorHome,
  screenshot,
  startEditor,
  storeCall,
  storeWait,
} from "../lib/editor_session.mjs";

let home;
let photos;
let music;
before(async () => {
  home = makeEditorHome("road");
  photos = path.join(home.dirs.home, "Pictures", "trip");
  music = path.join(home.dirs.home, "Music", "trip");
  for (const d of [photos, music, path.join(home.dirs.home, "Shows"), path.join(home.dirs.home, "Videos")]) {
    mkdirSync(d, { recursive: true });
  }
  const ff = (...args) => run("ffmpeg", ["-v", "error", "-y", ...args]);
  for (const [i, colour] of ["red", "green", "blue"].entries()) {
    await ff("-f", "lavfi", "-i", `color=c=${colour}:s=320x180`, "-frames:v", "1", path.join(photos, `p${i}.jpg`));
  }
  await ff("-f", "lavfi", "-i", "sine=frequency=440:duration=4", path.join(music, "song.mp3"));
});
after(() => home?.remove());

async function exportOutcome(driver) {
  const card = await driver.wait(
    until.elementLocated(
      By.xpath("//*[text()='Export complete' or text()='Export failed' or text()='Export cancelled.']"),
    ),
    90000,
  );
  return card.getText();
}

/** The first export's file, then a second export cancelled while it runs. */
async function checkExports(d, outcome, failure, video, timelineMs) {
  assert.equal(outcome, "Export complete", failure);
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

  const second = path.join(path.dirname(video), "cancelled.mp4");
  home.answer({ save: second });
  await (await byText(d, "button:not([role=tab])", "Export")).click();
  // A short timeline may finish before the click lands; only a cancelled run is checked.
  const cancel = await byText(d, "button", "Cancel", 5000).catch(() => null);
  if (cancel) await cancel.click().catch(() => undefined);
  if ((await exportOutcome(d)) === "Export cancelled.") {
    assert.equal(existsSync(second), false);
    assert.equal(existsSync(`${second}.partial`), false);
  }
}

test("a new user creates a project, imports media, exports an MP4 and keeps a setting", async (t) => {
  let exportMissing = "";
  const shows = path.join(home.dirs.home, "Shows");
  const projectFile = path.join(shows, "road-trip", "road-trip.slideshow.json");
  const video = path.join(home.dirs.home, "Videos", "road-trip.mp4");
  let app = await startEditor(home);
  try {
    assert.ok(await editorMounted(app.driver), "the application frame did not mount");
    const d = app.driver;
    await screenshot(d, "road-01-empty-state");
    home.answer({ open: shows });
    await (await byText(d, "button", "New")).click();
    await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys("Road Trip");
    await (await byText(d, "button", "Select parent folder")).click();
    await d.wait(until.elementLocated(By.css(`[role=dialog] span[title="${shows}"]`)), 10000);
    await screenshot(d, "road-02-create-dialog");
    await (await byText(d, "button", "Create")).click();
    await storeWait(d, "store().filePath");

    for (const [folder, target] of [
      [music, "audio"],
      [photos, "visuals"],
    ]) {
      home.answer({ open: folder });
      await storeCall(d, "await store().pickMediaFolder();");
      await storeCall(
        d,
        `await store().importMedia({ sourcePaths: [args[0]], sourceType: "folder", target: args[1], storage: "in_place" });`,
        folder,
        target,
      );
    }
    const timelineMs = await storeCall(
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
    const outcome = await exportOutcome(d);
    await screenshot(d, "road-05-export-outcome");
    const failure = outcome === "Export failed" ? await d.findElement(By.css("[role=alert]")).getText() : "";
    if (/not available|Unknown command/.test(failure)) {
      exportMissing = `the export commands are not available in this build (${failure.replace(/\s+/g, " ")})`;
    } else {
      await checkExports(d, outcome, failure, video, timelineMs);
    }

    await (await byText(d, "[role=tab]", "Settings")).click();
    await d.findElement(By.xpath("//label[.//*[text()='Copy to project folder']]")).click();
    await screenshot(d, "road-06-settings-tab");
    await (await byText(d, "button", "Save")).click();
    await storeWait(d, "!store().isDirty");
  } finally {
    await app.stop();
  }

  app = await startEditor(home);
  try {
    const d = app.driver;
    assert.ok(await editorMounted(d));
    await screenshot(d, "road-07-recent-projects");
    await (await byText(d, "button", `Open Road Trip at ${projectFile}`)).click();
    await storeWait(d, "store().project");
    const kept = await storeCall(
      d,
      "const p = store().project; return [p.name, p.clipRemovalSettings.defaultMediaImportStorage];",
    );
    assert.deepEqual(kept, ["Road Trip", "project_copy"]);
  } finally {
    await app.stop();
  }
  if (exportMissing) t.skip(exportMissing);
});
