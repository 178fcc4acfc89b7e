// Helpers for the preview's end-to-end tests: a project made through the
// store with media generated here, the player's controls, and the canvas
// read back at a small size for comparisons.

import { mkdirSync } from "node:fs";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { run } from "./app.mjs";
import { byText, storeCall } from "./editor_session.mjs";
import { HANG_GUARD_MS, waitUntil } from "./harness.mjs";

const CANVAS = "canvas[aria-label='Tessavolta preview canvas']";

export const ffmpeg = (...args) => run("ffmpeg", ["-v", "error", "-y", ...args], { maxBuffer: 64 << 20 });

/** Creates a project in ~/Shows and imports the song and visual folders, in place. */
export async function createProjectWithMedia(d, home, name, { music, visuals }) {
  const shows = path.join(home.dirs.home, "Shows");
  mkdirSync(shows, { recursive: true });
  home.answer({ open: shows });
  const before = await storeCall(d, "return store().filePath;");
  await (await byText(d, "button", "New")).click();
  await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys(name);
  await (await byText(d, "button", "Select parent folder")).click();
  await d.wait(until.elementLocated(By.css(`[role=dialog] span[title="${shows}"]`)), HANG_GUARD_MS);
  await (await byText(d, "button", "Create")).click();
  // A project open before keeps its path until the new one is made.
  await waitUntil("the new project to open", async () => {
    const now = await storeCall(d, "return store().filePath;");
    return now !== null && now !== before;
  });
  await waitUntil("the new project's dialog to close", () =>
    d.executeScript("return document.querySelector('[role=dialog]') === null;"),
  );
  // The preview mounts only when the Timeline tab opens, after the media are in place.
  await (await byText(d, "[role=tab]", "Settings")).click();
  for (const [folder, target] of [
    [music, "audio"],
    [visuals, "visuals"],
  ]) {
    if (!folder) continue;
    home.answer({ open: folder });
    await storeCall(d, "await store().pickMediaFolder();");
    await storeCall(
      d,
      `await store().importMedia({ sourcePaths: [args[0]], sourceType: "folder", target: args[1], storage: "in_place" });`,
      folder,
      target,
    );
  }
  await storeCall(d, `store().applyTimelineLayoutSettingsChange({ visualLayoutMode: "fixed_duration" });`);
}

/**
 * Lays the visual clips out by file name: `clips` maps a file name to the
 * ops' fields {durationMs, transitionOut (a cut when absent), transform}.
 */
export async function arrangeVisuals(d, clips) {
  return storeCall(
    d,
    `const wanted = args[0];
     const s = () => store();
     const byName = (id) => s().project.library.find((a) => a.id === id).path.split("/").pop();
     const names = Object.keys(wanted);
     for (const [index, name] of names.entries()) {
       const clip = s().project.timeline.imageClips.find((c) => byName(c.assetId) === name);
       if (!clip) throw new Error("no clip for " + name);
       const check = (r) => { if (!r.ok) throw new Error(name + ": " + r.reason); };
       check(s().applyTimelineOp({ type: "reorder_clip", clipId: clip.id, toIndex: index }));
       const w = wanted[name];
       check(s().applyTimelineOp({ type: "set_clip_duration", clipId: clip.id, durationMs: w.durationMs }));
       const transitionOut = w.transitionOut ?? { type: "cut", durationMs: 0 };
       check(s().applyTimelineOp({ type: "set_transition", clipId: clip.id, transitionOut }));
       if (w.transform) check(s().applyTimelineOp({ type: "set_transform", clipId: clip.id, transform: w.transform }));
     }
     // The handle shows the store as the page last rendered it: wait for the edits to arrive.
     const layout = () => s().project.timeline.imageClips.map((c) => [byName(c.assetId), c.durationMs]);
     const done = () => names.every((name, i) => layout()[i]?.[0] === name && layout()[i]?.[1] === wanted[name].durationMs);
     for (let i = 0; i < 200 && !done(); i++) await new Promise((r) => requestAnimationFrame(r));
     return layout();`,
    clips,
  );
}

/**
 * The player's Play/Pause button once it carries `label`. Found by its label
 * alone: while playing, the page re-renders every 50 ms and a walk over all
 * buttons keeps meeting stale ones.
 */
export async function playButton(d, label, timeoutMs = 20000) {
  return d.wait(until.elementLocated(By.css(`button[aria-label="${label}"]`)), timeoutMs, `no button "${label}"`);
}

export async function openTimelineTab(d) {
  await (await byText(d, "[role=tab]", "Timeline")).click();
  return d.wait(until.elementLocated(By.css("section[aria-label='Preview player']")), HANG_GUARD_MS);
}

export async function timeText(d) {
  return (await d.findElement(By.css("[data-testid=preview-time]"))).getText();
}

export async function waitForTimeText(d, expected, timeoutMs = 30000) {
  await d.wait(async () => (await timeText(d)) === expected, timeoutMs, `time text never read "${expected}"`);
}

/** Moves the scrubber as a user's drag would end: the range input's value and its input event. */
export async function scrubTo(d, ms) {
  await d.executeScript(
    `const input = document.querySelector("input[aria-label='Preview scrubber']");
     const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
     set.call(input, String(arguments[0]));
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    ms,
  );
}

/** The preview canvas's own size in pixels. */
export function canvasSize(d) {
  return d.executeScript(
    `const c = document.querySelector(arguments[0]); return { width: c.width, height: c.height };`,
    CANVAS,
  );
}

/**
 * Waits until the canvas shows the whole picture at `ms` (the player names
 * that time on the canvas once every source there is drawn) and answers it
 * scaled to w×h. Scrub to another time first when the canvas may already
 * show `ms` from before an edit.
 */
export async function pictureAt(d, ms, w, h) {
  await waitUntil(`the preview's picture at ${ms} ms`, () =>
    d.executeScript(
      `return document.querySelector(arguments[0])?.dataset.paintedMs === arguments[1];`,
      CANVAS,
      String(ms),
    ),
  );
  return canvasRgb(d, w, h);
}

/** The preview canvas scaled to w×h, as RGB bytes. */
export async function canvasRgb(d, w, h) {
  const b64 = await d.executeScript(
    `const source = document.querySelector("canvas[aria-label='Tessavolta preview canvas']");
     const c = document.createElement("canvas");
     c.width = arguments[0]; c.height = arguments[1];
     const g = c.getContext("2d");
     g.imageSmoothingQuality = "high";
     g.drawImage(source, 0, 0, c.width, c.height);
     const rgba = g.getImageData(0, 0, c.width, c.height).data;
     let s = "";
     for (let i = 0; i < rgba.length; i += 4) s += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
     return btoa(s);`,
    w,
    h,
  );
  return Buffer.from(b64, "base64");
}

export const PLACEHOLDER_GREY = 0x1a;

/** Whether the bytes are the placeholder card: its grey on every pixel but the message's. */
export function isPlaceholder(rgb) {
  let grey = 0;
  for (let i = 0; i < rgb.length; i += 3) {
    if (rgb[i] === PLACEHOLDER_GREY && rgb[i + 1] === PLACEHOLDER_GREY && rgb[i + 2] === PLACEHOLDER_GREY) grey++;
  }
  return grey > (rgb.length / 3) * 0.9;
}

/**
 * Waits until the canvas shows a picture (not the placeholder, and clearly
 * not `unlike` when given) that stays the same between two reads.
 */
export async function settledPicture(d, w, h, { unlike, timeoutMs = 30000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    const now = await canvasRgb(d, w, h);
    const other = !unlike || meanAbsDiff(now, unlike) > 10;
    if (!isPlaceholder(now) && other && last && now.equals(last)) return now;
    if (Date.now() > deadline) throw new Error("the preview never settled on a picture");
    last = now;
    // Two paint rounds of the page between reads.
    await d.executeAsyncScript(
      "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
  }
}

export function meanAbsDiff(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}
