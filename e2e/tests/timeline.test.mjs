// The Timeline tab in the real app: tracks, zoom, seek, slice, trim with
// undo, deletes, song settings whose fade-in reaches the exported file, and
// the master volume. Media is generated here.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { run } from "../lib/app.mjs";
import { byText, editorMounted, makeEditorHome, startEditor, storeCall, storeWait } from "../lib/editor_session.mjs";

let home;
let photos;
let music;
before(async () => {
  home = makeEditorHome("timeline");
  photos = path.join(home.dirs.home, "Pictures", "tl");
  music = path.join(home.dirs.home, "Music", "tl");
  for (const d of [photos, music, path.join(home.dirs.home, "Shows"), path.join(home.dirs.home, "Videos")]) {
    mkdirSync(d, { recursive: true });
  }
  const ff = (...args) => run("ffmpeg", ["-v", "error", "-y", ...args]);
  for (const [i, colour] of ["red", "green", "blue"].entries()) {
    await ff("-f", "lavfi", "-i", `color=c=${colour}:s=320x180`, "-frames:v", "1", path.join(photos, `p${i}.jpg`));
  }
  // A steady tone, so a fade-in shows as a rising level at the start of the export.
  await ff("-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-ac", "2", path.join(music, "song.wav"));
});
after(() => home?.remove());

const imageBlocks = (d) => d.findElements(By.css('[role=group][aria-label="Images"] [aria-label^="image clip"]'));
const timeText = async (d) => (await d.findElement(By.css('[aria-label="Timeline time"]'))).getText();

/** Mean level in dB of a stretch of a file's audio. */
async function meanVolumeDb(file, startS, lengthS) {
  const { stderr } = await run("ffmpeg", [
    "-hide_banner",
    "-ss",
    String(startS),
    "-t",
    String(lengthS),
    "-i",
    file,
    "-vn",
    "-af",
    "volumedetect",
    "-f",
    "null",
    "-",
  ]);
  const match = /mean_volume: (-?[\d.]+) dB/.exec(stderr);
  assert.ok(match, stderr);
  return Number(match[1]);
}

test(
  "the timeline tab edits the tracks with the mouse and keys, and a song's fade-in reaches the export",
  { timeout: 600_000 },
  async () => {
    const shows = path.join(home.dirs.home, "Shows");
    const video = path.join(home.dirs.home, "Videos", "timeline.mp4");
    const app = await startEditor(home);
    try {
      const d = app.driver;
      assert.ok(await editorMounted(d), "the application frame did not mount");
      home.answer({ open: shows });
      await (await byText(d, "button", "New")).click();
      await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys("Timeline Trip");
      await (await byText(d, "button", "Select parent folder")).click();
      await d.wait(until.elementLocated(By.css(`[role=dialog] span[title="${shows}"]`)), 10000);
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

      await (await byText(d, "[role=tab]", "Timeline")).click();
      await d.wait(async () => (await imageBlocks(d)).length === 3, 10000, "three image blocks");
      await d.findElement(By.css('[role=group][aria-label="Audio"] [aria-label="song clip song.wav"]'));
      assert.equal(await timeText(d), "0:00 / 0:06");

      // A click on the tracks moves the playhead; the content starts 8 px into the scroller.
      const tracks = await d.findElement(By.css('[aria-label="Timeline tracks"]'));
      const rect = await tracks.getRect();
      await d
        .actions()
        .move({ origin: tracks, x: Math.round(-rect.width / 2 + 9 + 240), y: 0 })
        .click()
        .perform();
      await d.wait(async () => (await timeText(d)) === "0:03 / 0:06", 5000, "time text after a click at 3 s");

      // Slice the first photo 1 s in.
      await (await byText(d, "button", "Slice clip")).click();
      const first = (await imageBlocks(d))[0];
      const firstRect = await first.getRect();
      await d
        .actions()
        .move({ origin: first, x: Math.round(-firstRect.width / 2 + 80), y: 0 })
        .click()
        .perform();
      await d.wait(async () => (await imageBlocks(d)).length === 4, 5000, "a fourth block after slicing");

      // Trim the last block's end to the right; Ctrl+Z restores it.
      await (await byText(d, "button", "Trim clip")).click();
      const lastBlock = async () => (await imageBlocks(d)).at(-1);
      const widthBefore = (await (await lastBlock()).getRect()).width;
      const label = (await (await lastBlock()).getAttribute("aria-label")).replace(/^image clip /, "");
      const handle = await d.findElement(By.css(`[aria-label="Trim end of ${label}"]`));
      await d.actions().move({ origin: handle }).press().move({ origin: handle, x: 80, y: 0 }).release().perform();
      await d.wait(
        async () => (await (await lastBlock()).getRect()).width > widthBefore + 40,
        5000,
        "the trimmed block grows",
      );
      await d.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
      await d.wait(
        async () => Math.abs((await (await lastBlock()).getRect()).width - widthBefore) < 1,
        5000,
        "undo restores the block",
      );

      // Select mode deletes at once; edit mode asks first.
      await (await byText(d, "button", "Select clip")).click();
      await (await imageBlocks(d))[1].click();
      await d.actions().sendKeys(Key.BACK_SPACE).perform();
      await d.wait(async () => (await imageBlocks(d)).length === 3, 5000, "the selected block is removed");
      assert.equal((await d.findElements(By.css('[aria-label="Confirm ripple delete"]'))).length, 0);

      await (await byText(d, "button", "Edit clip")).click();
      await (await byText(d, "[role=button]", "song clip song.wav")).click();
      const songDialog = await d.wait(
        until.elementLocated(By.css('[role=dialog][aria-label="Song clip settings"]')),
        5000,
      );
      const fadeIn = await songDialog.findElement(By.css('input[aria-label="Song fade in"]'));
      await fadeIn.clear();
      await fadeIn.sendKeys("500", Key.TAB);
      await (await byText(d, "[role=dialog] button", "Save")).click();
      await storeWait(d, "store().project.timeline.songClips[0].audioParams?.fadeInMs === 500");

      await (await imageBlocks(d))[0].click();
      await d.wait(until.elementLocated(By.css("[role=dialog]")), 5000);
      await d.actions().sendKeys(Key.BACK_SPACE).perform();
      await d.wait(until.elementLocated(By.xpath("//*[text()='Delete clip?']")), 5000);
      await (await byText(d, "[aria-label='Confirm ripple delete'] button", "Cancel")).click();
      const cancelInspector = await d.findElements(By.css("[role=dialog] button[aria-label=Cancel]"));
      for (const button of cancelInspector) await button.click().catch(() => undefined);

      // Master volume: a keyboard change of the range moves the label.
      const volume = await d.findElement(By.css('input[aria-label="Master volume"]'));
      await d.executeScript(
        `const input = arguments[0];
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       setter.call(input, "50");
       input.dispatchEvent(new Event("input", { bubbles: true }));`,
        volume,
      );
      await byText(d, "span", "Master (50%)");
      await storeWait(d, "store().project.timelineSettings.masterVolume === 0.5");
      await d.executeScript(
        `const input = arguments[0];
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       setter.call(input, "100");
       input.dispatchEvent(new Event("input", { bubbles: true }));`,
        volume,
      );
      await storeWait(d, "store().project.timelineSettings.masterVolume === 1");

      // Space plays and pauses the preview, but not while typing in a number field.
      await d.findElement(By.css('[aria-label="Timeline tracks"]')).click();
      await d.actions().sendKeys(Key.SPACE).perform();
      await byText(d, "button", "Pause preview", 5000);
      await d.actions().sendKeys(Key.SPACE).perform();
      await byText(d, "button", "Play preview", 5000);
      await (await byText(d, "[role=button]", "song clip song.wav")).click();
      const field = await d.wait(until.elementLocated(By.css('input[aria-label="Song fade out"]')), 5000);
      await field.sendKeys(Key.SPACE);
      await byText(d, "button", "Play preview", 2000);
      await (await byText(d, "[role=dialog] button", "Cancel")).click();

      // The fade-in is in the exported audio: the first 100 ms are far quieter than 0.5–1 s.
      await (await byText(d, "[role=tab]", "Export")).click();
      home.answer({ save: video });
      await (await byText(d, "button:not([role=tab])", "Export")).click();
      const outcome = await d.wait(
        until.elementLocated(By.xpath("//*[text()='Export complete' or text()='Export failed']")),
        600000,
      );
      assert.equal(await outcome.getText(), "Export complete");
      const start = await meanVolumeDb(video, 0, 0.1);
      const middle = await meanVolumeDb(video, 0.3, 0.1);
      const full = await meanVolumeDb(video, 0.6, 0.4);
      assert.ok(start < full - 12, `first 100 ms at ${start} dB against ${full} dB after the fade`);
      assert.ok(start < middle && middle < full, `${start} < ${middle} < ${full} dB`);
    } finally {
      await app.stop();
    }
  },
);
