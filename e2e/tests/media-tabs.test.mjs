// The Visuals and Audio tabs in the real app with media generated here:
// import through "Add files", thumbnails that frame photos upright without
// stretching them, tags, sorting, drag and slot reordering, the clip
// inspector with an export that shows its change, removal of a selection,
// and a song's volume and preview.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { run } from "../lib/app.mjs";
import {
  byText,
  editorMounted,
  makeEditorHome,
  screenshot,
  screenshotDir,
  startEditor,
  storeCall,
  storeWait,
} from "../lib/editor_session.mjs";
import { colourName, rgbGrid, savePng } from "../lib/pixels.mjs";

let home;
let photos;
let music;
before(async () => {
  home = makeEditorHome("tabs");
  photos = path.join(home.dirs.home, "Pictures", "tabs");
  music = path.join(home.dirs.home, "Music", "tabs");
  for (const d of [photos, music, path.join(home.dirs.home, "Shows"), path.join(home.dirs.home, "Videos")]) {
    mkdirSync(d, { recursive: true });
  }
  const ff = (...args) => run("ffmpeg", ["-v", "error", "-y", ...args]);
  const still = (graph, name) => ff("-f", "lavfi", "-i", graph, "-frames:v", "1", path.join(photos, name));
  // Halves of different colours show which way a picture stands.
  await still("color=c=red:s=320x480,pad=640:480:0:0:blue", "p1.jpg");
  await still("color=c=green:s=640x480", "p2.jpg");
  await still("color=c=red:s=480x320,pad=480:640:0:0:blue", "p3.jpg");
  await still("color=c=green:s=640x480", "p4.jpg");
  await ff("-f", "lavfi", "-i", "sine=frequency=440:duration=30", path.join(music, "song.mp3"));
});

const inDialog = (d, name) => d.findElement(By.css(`[role=dialog][aria-label="${name}"]`));

async function inside(parent, css, text) {
  for (const el of await parent.findElements(By.css(css))) {
    const label = (await el.getAttribute("aria-label")) || (await el.getText());
    if (label.trim() === text) return el;
  }
  throw new Error(`no ${css} "${text}"`);
}

/** Sets a range, number or select element the way a user's input would, for React to see. */
async function setValue(d, el, value) {
  await d.executeScript(
    `const el = arguments[0];
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     el.dispatchEvent(new Event("change", { bubbles: true }));`,
    el,
    String(value),
  );
}

async function importThroughTab(d, tab, folder, clips) {
  await (await byText(d, "[role=tab]", tab)).click();
  await (await byText(d, "button", "Add files")).click();
  const dialog = await inDialog(d, "Add media");
  home.answer({ open: folder });
  await (await inside(dialog, "button", "Add folder")).click();
  await d.wait(until.elementLocated(By.xpath(`//*[text()="Folder: ${folder}"]`)), 10000);
  await (await inside(dialog, "button", "Import")).click();
  await byText(d, "span", `${clips} clips`, 30000);
}

const names = (d) =>
  storeCall(
    d,
    `const p = store().project;
     return p.timeline.imageClips.map((c) => p.library.find((a) => a.id === c.assetId).path.split("/").pop());`,
  );

/**
 * The thumbnail's element screenshot as a grid. Its bottom rows are left out
 * of the checks: the driver's element screenshots end a few pixels low.
 */
async function thumbnailGrid(d, index, name) {
  const canvas = await d.findElement(By.css(`li[data-reorder-index="${index}"] canvas`));
  const file = path.join(screenshotDir, `${name}.png`);
  mkdirSync(screenshotDir, { recursive: true });
  savePng(file, await canvas.takeScreenshot());
  return rgbGrid(file, 32, 18);
}

async function allThumbnailsReady(d, count) {
  await d.wait(
    async () =>
      d.executeScript(
        `const c = [...document.querySelectorAll("li[data-reorder-index] canvas")];
         return c.length === arguments[0] && c.every((e) => e.dataset.previewReady === "true");`,
        count,
      ),
    30000,
    "thumbnails never all became ready",
  );
}

// One run of the app serves the steps below, in order; each step is a test of its own.
let app;
let d;
after(async () => {
  await app?.stop();
  home?.remove();
});

test("Add files imports a folder with progress and every thumbnail framed upright", async () => {
  const shows = path.join(home.dirs.home, "Shows");
  app = await startEditor(home);
  assert.ok(await editorMounted(app.driver), "the application frame did not mount");
  d = app.driver;
  home.answer({ open: shows });
  await (await byText(d, "button", "New")).click();
  await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys("Media Tabs");
  await (await byText(d, "button", "Select parent folder")).click();
  await d.wait(until.elementLocated(By.css(`[role=dialog] span[title="${shows}"]`)), 10000);
  await (await byText(d, "button", "Create")).click();
  await storeWait(d, "store().filePath");

  await importThroughTab(d, "Audio", music, 1);

  // Every text the progress line shows during the import, however briefly.
  await (await byText(d, "[role=tab]", "Visuals")).click();
  await d.executeScript(`
    window.__progressTexts = [];
    new MutationObserver(() => {
      const el = document.querySelector('[aria-label="Import progress"]');
      if (el) window.__progressTexts.push(el.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  await importThroughTab(d, "Visuals", photos, 4);
  const seen = await d.executeScript("return window.__progressTexts;");
  assert.ok(
    seen.some((t) => t.includes("Analyzing media (4/4)…")),
    `progress texts: ${JSON.stringify([...new Set(seen)])}`,
  );
  await allThumbnailsReady(d, 4);
  await screenshot(d, "tabs-01-visuals");

  // Landscape 4:3: black bars left and right, red then blue; portrait: narrower, red on top.
  const land = await thumbnailGrid(d, 0, "tabs-thumb-landscape");
  assert.deepEqual(
    [0, 2, 8, 23, 29, 31].map((x) => colourName(land[9][x])),
    ["black", "black", "red", "blue", "black", "black"],
  );
  assert.equal(colourName(land[1][8]), "red");
  assert.equal(colourName(land[16][23]), "blue");
  const port = await thumbnailGrid(d, 2, "tabs-thumb-portrait");
  assert.deepEqual(
    [4, 16, 27].map((x) => colourName(port[2][x])),
    ["black", "red", "black"],
  );
  assert.equal(colourName(port[15][16]), "blue");
});

test("tags, a confirmed sort, a drag onto another card and a move to a slot", async () => {
  // Tags: the repeated one is kept once.
  const tagField = await d.findElement(By.css('li[data-reorder-index="0"] input[aria-label="Clip tags"]'));
  await tagField.sendKeys("beach, sunset, , beach", Key.ENTER);
  await byText(d, "button", "Remove tag sunset");
  assert.deepEqual(await storeCall(d, "return store().project.library.find((a) => a.path.endsWith('p1.jpg')).tags;"), [
    "beach",
    "sunset",
  ]);

  await (await byText(d, "button", "Filename Z→A")).click();
  const sort = await inDialog(d, "Confirm photo sort");
  assert.match(await sort.getText(), /Reorder timeline photos\?/);
  await (await inside(sort, "button", "Sort")).click();
  await d.wait(
    async () => JSON.stringify(await names(d)) === JSON.stringify(["p4.jpg", "p3.jpg", "p2.jpg", "p1.jpg"]),
    10000,
  );

  // Drag the first card by its handle and drop it on the third.
  const handle = await byText(d, "button", "Move photo 1");
  const third = await d.findElement(By.css('li[data-reorder-index="2"]'));
  await d
    .actions()
    .move({ origin: handle })
    .press()
    .move({ origin: handle, x: 5, y: 5 })
    .move({ origin: third, duration: 300 })
    .release()
    .perform();
  await d.wait(
    async () => JSON.stringify(await names(d)) === JSON.stringify(["p3.jpg", "p2.jpg", "p4.jpg", "p1.jpg"]),
    10000,
  );

  await (await byText(d, "button", "Move photo 2 to position")).click();
  const slots = await inDialog(d, "Move photo to position");
  await (await inside(slots, "button", "Move photo 2 to position 1")).click();
  await d.wait(
    async () => JSON.stringify(await names(d)) === JSON.stringify(["p2.jpg", "p3.jpg", "p4.jpg", "p1.jpg"]),
    10000,
  );
});

test("the inspector turns, zooms, pans, crops, fills, times and saves a photo", async () => {
  // Fixed durations make the inspector's duration field available.
  await storeCall(d, `store().applyTimelineLayoutSettingsChange({ visualLayoutMode: "fixed_duration" });`);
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
  await allThumbnailsReady(d, 4);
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
  // The edited clip runs from 6 s to 8 s.
  await run("ffmpeg", [
    "-v",
    "error",
    "-y",
    "-ss",
    "6.9",
    "-i",
    video,
    "-frames:v",
    "1",
    path.join(screenshotDir, "tabs-export-frame.png"),
  ]);
  const frame = await rgbGrid(video, 32, 18, 6.9);
  assert.deepEqual(
    [0, 8, 23, 31].map((x) => colourName(frame[9][x])),
    ["blue", "blue", "red", "red"],
  );
  assert.deepEqual([frame[0][0], frame[17][31]].map(colourName), ["blue", "red"]);
});

test("two selected clips removed with Stretch visuals; a song's volume and preview", async () => {
  await (await byText(d, "[role=tab]", "Visuals")).click();
  await (await byText(d, "[role=switch]", "Select clips")).click();
  await (await byText(d, "button", "Select photo 1")).click();
  await (await byText(d, "button", "Select photo 3")).click();
  await (await byText(d, "button", "Delete selected (2)")).click();
  const removal = await inDialog(d, "Confirm media removal");
  assert.match(await removal.getText(), /Remove 2 clips from slideshow\?/);
  await removal.findElement(By.xpath(".//label[.//*[text()='Stretch visuals']]")).click();
  await (await inside(removal, "button", "Remove")).click();
  await d.wait(async () => JSON.stringify(await names(d)) === JSON.stringify(["p3.jpg", "p1.jpg"]), 10000);
  assert.equal(await (await byText(d, "[role=switch]", "Select clips")).getAttribute("aria-checked"), "false");
  await screenshot(d, "tabs-05-after-removal");

  await (await byText(d, "[role=tab]", "Audio")).click();
  await setValue(d, await byText(d, "input", "Song 1 volume"), 0);
  await byText(d, "span", "Volume (0%)");
  assert.equal(await storeCall(d, "return store().project.timeline.songClips[0].audioParams.gain;"), 0);
  await (await byText(d, "button", "Play song 1")).click();
  await byText(d, "button", "Pause song 1");
  await screenshot(d, "tabs-06-audio");
});
