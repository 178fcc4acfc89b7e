// The Visuals and Audio tabs in the real app with media generated here:
// "Add files" with its progress, thumbnails that frame photos upright without
// stretching them, tags, a confirmed sort, drag and slot reordering, and a
// picture too big to open refused with its size.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { byText, screenshot, storeCall } from "../lib/editor_session.mjs";
import { dragOnto } from "../lib/harness.mjs";
import {
  allThumbnailsReady,
  inDialog,
  inside,
  makeMediaHome,
  startWithProject,
  thumbnailGrid,
  waitForOrder,
} from "../lib/media_tabs.mjs";
import { run } from "../lib/app.mjs";
import { colourName } from "../lib/pixels.mjs";

let home;
let photos;
let music;
let app;
let d;
before(async () => {
  ({ home, photos, music } = await makeMediaHome("tabs-import", 30));
});
after(async () => {
  await app?.stop();
  home?.remove();
});

async function importThroughTab(tab, folder, clips) {
  await (await byText(d, "[role=tab]", tab)).click();
  await (await byText(d, "button", "Add files")).click();
  const dialog = await inDialog(d, "Add media");
  home.answer({ open: folder });
  await (await inside(dialog, "button", "Add folder")).click();
  await d.wait(until.elementLocated(By.xpath(`//*[text()="Folder: ${folder}"]`)), 10000);
  await (await inside(dialog, "button", "Import")).click();
  await byText(d, "span", `${clips} clips`, 30000);
}

test("Add files imports a folder with progress and every thumbnail framed upright", async () => {
  app = await startWithProject(home, "Media Tabs");
  d = app.driver;
  await importThroughTab("Audio", music, 1);

  // Every text the progress line shows during the import, however briefly.
  await (await byText(d, "[role=tab]", "Visuals")).click();
  await d.executeScript(`
    window.__progressTexts = [];
    new MutationObserver(() => {
      const el = document.querySelector('[aria-label="Import progress"]');
      if (el) window.__progressTexts.push(el.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  await importThroughTab("Visuals", photos, 4);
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
  await waitForOrder(d, ["p4.jpg", "p3.jpg", "p2.jpg", "p1.jpg"]);

  // Drag the first card by its handle and drop it on the third.
  const handle = await byText(d, "button", "Move photo 1");
  const third = await d.findElement(By.css('li[data-reorder-index="2"]'));
  await dragOnto(d, handle, third);
  await waitForOrder(d, ["p3.jpg", "p2.jpg", "p4.jpg", "p1.jpg"]);

  await (await byText(d, "button", "Move photo 2 to position")).click();
  const slots = await inDialog(d, "Move photo to position");
  await (await inside(slots, "button", "Move photo 2 to position 1")).click();
  await waitForOrder(d, ["p2.jpg", "p3.jpg", "p4.jpg", "p1.jpg"]);
});

test("a picture too big to open is refused at import, named with its size; the rest of its folder imports", async () => {
  const scans = path.join(home.dirs.home, "Pictures", "scans");
  mkdirSync(scans, { recursive: true });
  const fine = path.join(scans, "fine.png");
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=64x48", "-frames:v", "1", fine]);
  // The size is read from the header before anything decodes the picture:
  // a small PNG whose header states 30000 × 30000 is such a picture.
  const png = readFileSync(fine);
  png.writeUInt32BE(30000, 16);
  png.writeUInt32BE(30000, 20);
  writeFileSync(path.join(scans, "scan.png"), png);

  await importThroughTab("Visuals", scans, 5);
  const refusal = "This picture is 30000 \u00D7 30000 pixels (900 megapixels): larger than the app can open.";
  const shown = await d.executeScript("return document.body.innerText;");
  await screenshot(d, "tabs-02-picture-too-big");
  assert.ok(shown.includes(`scan.png: ${refusal}`), shown);
  assert.doesNotMatch(shown, /reinstall/i);
  assert.equal(
    await storeCall(d, "return store().project.library.find((a) => a.path.endsWith('/fine.png')).status;"),
    "ready",
  );
});
