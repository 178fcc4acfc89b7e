// Video thumbnails in the real window: a 1920×1080 clip at 60 frames a
// second shows its frame in its card and in the inspector, and every card
// stays painted after a sort and a drag reorder them (the page is drawn
// composited here, as on a machine with a GPU).

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import { byText, dragOnto, ffmpeg, inPage, makeHome, screenshot, screenshotDir, waitUntil } from "../lib/harness.mjs";
import {
  allThumbnailsReady,
  inDialog,
  inside,
  startWithProject,
  storeImport,
  visualNames,
  waitForOrder,
} from "../lib/media_tabs.mjs";
import { rgbGrid, saveElementShot } from "../lib/pixels.mjs";

// The test pattern's moving colours: no frame of it is black.
const CLIPS = [
  { name: "a-full-hd-60.mp4", size: "1920x1080", rate: 60 },
  { name: "b-small-30.mp4", size: "640x360", rate: 30 },
  { name: "c-small-25.mp4", size: "480x270", rate: 25 },
];

let home;
let clips;
let app;
let d;
before(async () => {
  home = makeHome("thumbnails");
  clips = path.join(home.dirs.home, "Videos", "thumbnails");
  for (const dir of [clips, path.join(home.dirs.home, "Shows")]) mkdirSync(dir, { recursive: true });
  for (const { name, size, rate } of CLIPS) {
    await ffmpeg(
      "-f",
      "lavfi",
      "-i",
      `testsrc2=size=${size}:rate=${rate}:duration=3`,
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      "-pix_fmt",
      "yuv420p",
      path.join(clips, name),
    );
  }
  app = await startWithProject(home, "Thumbnails");
  d = app.driver;
  await storeImport(d, home, clips, "visuals");
  // Without songs the clips keep their own lengths, and the track may be sorted.
  await inPage(d, `store().applyTimelineLayoutSettingsChange({ visualLayoutMode: "fixed_duration" });`);
  await (await byText(d, "[role=tab]", "Visuals")).click();
});
after(async () => {
  await app?.stop();
  home?.remove();
});

/**
 * The share of a canvas's pixels, as the window shows them, in the test
 * pattern's strong colours: neither black nor the card's grey behind a
 * canvas that shows nothing.
 */
async function litShare(canvas, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const file = path.join(screenshotDir, `${name}.png`);
  await saveElementShot(d, canvas, file);
  const cells = (await rgbGrid(file, 32, 18)).flat();
  return cells.filter((rgb) => Math.max(...rgb) - Math.min(...rgb) > 100).length / cells.length;
}

async function cardCanvas(index) {
  return d.findElement(By.css(`li[data-reorder-index="${index}"] canvas`));
}

/** Every card's thumbnail shows a picture, in the order of the cards. */
async function everyCardPainted(label) {
  await allThumbnailsReady(d, CLIPS.length);
  await inPage(d, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));");
  const shares = [];
  for (let i = 0; i < CLIPS.length; i += 1) shares.push(await litShare(await cardCanvas(i), `thumbs-${label}-${i}`));
  return shares;
}

test("the thumbnail and the inspector preview of a 1080p60 clip show its frame", async () => {
  const shares = await everyCardPainted("imported");
  await screenshot(d, "thumbs-01-imported");
  for (const [i, share] of shares.entries()) assert.ok(share > 0.4, `card ${i + 1} is black (${share})`);

  await (await byText(d, "button", "Edit video 1")).click();
  const editor = await inDialog(d, "Video behavior editor");
  const preview = await editor.findElement(By.css("canvas[data-preview-ready]"));
  await waitUntil(
    "the inspector preview is ready",
    async () => (await preview.getAttribute("data-preview-ready")) === "true",
  );
  await screenshot(d, "thumbs-02-inspector");
  const inspector = await litShare(preview, "thumbs-inspector");
  assert.ok(inspector > 0.4, `the inspector preview is black (${inspector})`);
  await (await inside(editor, "button", "Cancel")).click();
  await waitUntil(
    "the inspector to close",
    async () => (await d.findElements(By.css('[aria-label="Video behavior editor"]'))).length === 0,
  );
});

test("after a sort and a drag every card is painted", async () => {
  await (await byText(d, "button", "Filename Z→A")).click();
  const sort = await inDialog(d, "Confirm photo sort");
  await (await inside(sort, "button", "Sort")).click();
  await waitForOrder(d, ["c-small-25.mp4", "b-small-30.mp4", "a-full-hd-60.mp4"]).catch(async (error) => {
    await screenshot(d, "thumbs-03-sort-failed");
    throw new Error(`${error.message}; the order is ${JSON.stringify(await visualNames(d))}`);
  });
  const sorted = await everyCardPainted("sorted");
  await screenshot(d, "thumbs-03-sorted");
  for (const [i, share] of sorted.entries()) assert.ok(share > 0.4, `after the sort card ${i + 1} is blank (${share})`);

  const handle = await byText(d, "button", "Move video 1");
  const third = await d.findElement(By.css('li[data-reorder-index="2"]'));
  await dragOnto(d, handle, third);
  await waitForOrder(d, ["b-small-30.mp4", "a-full-hd-60.mp4", "c-small-25.mp4"]);
  const dragged = await everyCardPainted("dragged");
  await screenshot(d, "thumbs-04-dragged");
  for (const [i, share] of dragged.entries())
    assert.ok(share > 0.4, `after the drag card ${i + 1} is blank (${share})`);
});
