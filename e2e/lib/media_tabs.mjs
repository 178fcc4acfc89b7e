// Shared steps of the media tab end-to-end tests: generated photos whose
// coloured halves show which way they stand, a project made through the
// window, and the small page helpers those tests use.

import { mkdirSync } from "node:fs";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { run } from "./app.mjs";
import {
  byText,
  editorMounted,
  makeEditorHome,
  screenshotDir,
  startEditor,
  storeCall,
  storeWait,
} from "./editor_session.mjs";
import { HANG_GUARD_MS, makeMediaFolders } from "./harness.mjs";
import { rgbGrid, saveElementShot } from "./pixels.mjs";

/** p1 landscape red|blue, p2 and p4 green, p3 portrait red over blue; a sine song of `songSec`. */
export async function makeMediaHome(prefix, songSec) {
  const home = makeEditorHome(prefix);
  const { photos, music } = makeMediaFolders(home, "tabs");
  const ff = (...args) => run("ffmpeg", ["-v", "error", "-y", ...args]);
  const still = (graph, name) => ff("-f", "lavfi", "-i", graph, "-frames:v", "1", path.join(photos, name));
  await still("color=c=red:s=320x480,pad=640:480:0:0:blue", "p1.jpg");
  await still("color=c=green:s=640x480", "p2.jpg");
  await still("color=c=red:s=480x320,pad=480:640:0:0:blue", "p3.jpg");
  await still("color=c=green:s=640x480", "p4.jpg");
  await ff("-f", "lavfi", "-i", `sine=frequency=440:duration=${songSec}`, path.join(music, "song.mp3"));
  return { home, photos, music };
}

/** Starts the app in `home` and creates a project through the New dialog. */
export async function startWithProject(home, name) {
  const shows = path.join(home.dirs.home, "Shows");
  const app = await startEditor(home);
  if (!(await editorMounted(app.driver, 60000))) {
    await app.stop();
    throw new Error("the application frame did not mount");
  }
  const d = app.driver;
  await d.manage().setTimeouts({ script: 120000 });
  home.answer({ open: shows });
  await (await byText(d, "button", "New")).click();
  await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys(name);
  await (await byText(d, "button", "Select parent folder")).click();
  await d.wait(until.elementLocated(By.css(`[role=dialog] span[title="${shows}"]`)), 10000);
  await (await byText(d, "button", "Create")).click();
  await storeWait(d, "store().filePath");
  return app;
}

/** Imports through the store: a whole folder, or some of its files. */
export async function storeImport(d, home, folder, target, files = null) {
  home.answer({ open: folder });
  await storeCall(d, "await store().pickMediaFolder();");
  await storeCall(
    d,
    `await store().importMedia({ sourcePaths: args[0], sourceType: args[1], target: args[2], storage: "in_place" });`,
    files ? files.map((f) => path.join(folder, f)) : [folder],
    files ? "files" : "folder",
    target,
  );
}

export const inDialog = (d, name) => d.findElement(By.css(`[role=dialog][aria-label="${name}"]`));

export async function inside(parent, css, text) {
  for (const el of await parent.findElements(By.css(css))) {
    const label = (await el.getAttribute("aria-label")) || (await el.getText());
    if (label.trim() === text) return el;
  }
  throw new Error(`no ${css} "${text}"`);
}

/** Sets a range, number or select element the way a user's input would, for React to see. */
export async function setValue(d, el, value) {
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

/** The visual track's file names in timeline order. */
export const visualNames = (d) =>
  storeCall(
    d,
    `const p = store().project;
     return p.timeline.imageClips.map((c) => p.library.find((a) => a.id === c.assetId).path.split("/").pop());`,
  );

export async function waitForOrder(d, expected) {
  await d.wait(
    async () => JSON.stringify(await visualNames(d)) === JSON.stringify(expected),
    10000,
    `order ${expected}`,
  );
}

/** What the window shows of a thumbnail, as a grid. */
export async function thumbnailGrid(d, index, name) {
  const canvas = await d.findElement(By.css(`li[data-reorder-index="${index}"] canvas`));
  const file = path.join(screenshotDir, `${name}.png`);
  mkdirSync(screenshotDir, { recursive: true });
  await saveElementShot(d, canvas, file);
  return rgbGrid(file, 32, 18);
}

export async function allThumbnailsReady(d, count) {
  await d.wait(
    async () =>
      d.executeScript(
        `const c = [...document.querySelectorAll("li[data-reorder-index] canvas")];
         return c.length === arguments[0] && c.every((e) => e.dataset.previewReady === "true");`,
        count,
      ),
    HANG_GUARD_MS,
    "thumbnails never all became ready",
  );
}
