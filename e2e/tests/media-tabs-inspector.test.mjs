// The clip inspector in the real app: turn, zoom, pan, crop, fill canvas,
// duration and transition of a photo, saved through the timeline, and an
// export of the project whose frame shows the change.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { run } from "../lib/app.mjs";
import { byText, screenshot, screenshotDir, storeCall } from "../lib/editor_session.mjs";
import {
  allThumbnailsReady,
  inDialog,
  inside,
  makeMediaHome,
  setValue,
  startWithProject,
  storeImport,
  thumbnailGrid,
} from "../lib/media_tabs.mjs";
import { colourName, rgbGrid } from "../lib/pixels.mjs";

let home;
let photos;
let music;
let app;
let d;
before(async () => {
  ({ home, photos, music } = await makeMediaHome("tabs-inspector", 4));
});
after(async () => {
  await app?.stop();
  home?.remove();
});

test("the inspector turns, zooms, pans, crops, fills, times and saves a photo", async () => {
  app = await startWithProject(home, "Inspector");
  d = app.driver;
  await storeImport(d, home, music, "audio");
  await storeImport(d, home, photos, "visuals", ["p2.jpg", "p3.jpg", "p4.jpg"]);
  // Fixed one-second photos keep the export short and offer the duration field.
  await storeCall(
    d,
    `store().applyTimelineLayoutSettingsChange({ visualLayoutMode: "fixed_duration", defaultPhotoDurationMs: 1000 });`,
  );
  await (await byText(d, "[role=tab]", "Visuals")).click();
  await allThumbnailsReady(d, 3);
  await (await byText(d, "button", "Edit photo 2")).click();
  const editor = await inDialog(d, "Photo behavior editor");
  await (await inside(editor, "button", "Rotate clockwise")).click();
  await byText(d, "span", "Rotation (90°)");
  await setValue(d, await inside(editor, "input", "Image zoom (1 is auto-fit)"), 1.5);
  await setValue(d, await inside(editor, "input", "Image x position"), 0.3);
  await (await inside(editor, "button", "Enable cropping")).click();
  const leftEdge = await byText(d, "[role=slider]", "Crop left edge");
  await d
    .actions()
    .move({ origin: leftEdge })
    .press()
    .move({ origin: leftEdge, x: 40, y: 0, duration: 200 })
    .release()
    .perform();
  await d.wait(
    async () => Number(await leftEdge.getAttribute("aria-valuenow")) > 0,
    5000,
    "the crop edge did not move",
  );
  await screenshot(d, "tabs-02-inspector-crop");
  await (await inside(editor, "button", "Fill canvas")).click();
  const ask = await inDialog(d, "Confirm fill canvas with active crop");
  await (await inside(ask, "button", "Fill canvas")).click();
  const duration = await inside(editor, "input", "Image clip duration");
  await duration.clear();
  await duration.sendKeys("2", Key.TAB);
  await setValue(d, await inside(editor, "select", "Image transition type"), "dissolve");
  await screenshot(d, "tabs-03-inspector");
  await (await inside(editor, "button", "Save")).click();
  await d.wait(async () => (await d.findElements(By.css('[aria-label="Photo behavior editor"]'))).length === 0, 10000);
  const saved = await storeCall(d, "return store().project.timeline.imageClips[1];");
  assert.equal(saved.durationMs, 2000);
  assert.deepEqual(saved.transitionOut, { type: "dissolve", durationMs: 500 });
  assert.equal(saved.transform.mode, "static");
  assert.equal(saved.transform.rotationDegrees, 90);
  assert.equal(saved.transform.cropEnabled, undefined);
  assert.deepEqual([saved.transform.static.panX, saved.transform.static.panY], [0.5, 0.5]);

  // Turned clockwise the portrait's red top is on the right; the fill leaves no black.
  await allThumbnailsReady(d, 3);
  const turned = await thumbnailGrid(d, 1, "tabs-thumb-rotated");
  assert.deepEqual(
    [0, 8, 23, 31].map((x) => colourName(turned[9][x])),
    ["blue", "blue", "red", "red"],
  );
  assert.deepEqual([turned[0][0], turned[14][31]].map(colourName), ["blue", "red"]);
});

test("the export shows the inspector's change", async () => {
  const video = path.join(home.dirs.home, "Videos", "tabs.mp4");
  // A small export keeps the run short on a busy machine; the frame check scales it anyway.
  await storeCall(
    d,
    `store().updateExportSettings({ presetId: "custom", customWidth: 640, customHeight: 360, fps: 30 });`,
  );
  await (await byText(d, "[role=tab]", "Export")).click();
  await byText(d, "p", "1 job ready");
  home.answer({ save: video });
  await (await byText(d, "button:not([role=tab])", "Export")).click();
  const outcome = await d.wait(
    until.elementLocated(By.xpath("//*[text()='Export complete' or text()='Export failed']")),
    240000,
  );
  await screenshot(d, "tabs-04-export");
  assert.equal(await outcome.getText(), "Export complete");
  // The edited clip runs from 1 s to 3 s.
  await run("ffmpeg", [
    "-v",
    "error",
    "-y",
    "-ss",
    "1.9",
    "-i",
    video,
    "-frames:v",
    "1",
    path.join(screenshotDir, "tabs-export-frame.png"),
  ]);
  const frame = await rgbGrid(video, 32, 18, 1.9);
  assert.deepEqual(
    [0, 8, 23, 31].map((x) => colourName(frame[9][x])),
    ["blue", "blue", "red", "red"],
  );
  assert.deepEqual([frame[0][0], frame[17][31]].map(colourName), ["blue", "red"]);
});
