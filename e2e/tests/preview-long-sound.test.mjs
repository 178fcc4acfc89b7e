// A song of an hour in the real window: playing from deep inside it starts
// its sound there and plays on, with only windows of it extracted to the
// temporary folder; sound files an earlier run left behind are gone at start.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { editorMounted, makeEditorHome, screenshot, startEditor } from "../lib/editor_session.mjs";
import {
  createProjectWithMedia,
  ffmpeg,
  openTimelineTab,
  playButton,
  scrubTo,
  timeText,
  waitForTimeText,
} from "../lib/preview_session.mjs";

let home;
let music;
let previewDir;
// No process has a number above the system's largest.
const deadPid = Number(readFileSync("/proc/sys/kernel/pid_max", "utf8")) + 1;
const leftovers = [`slideshow-preview-audio-${deadPid}-1-0-20000-48000.wav`, "slideshow-preview-audio-77.wav"];

/**
 * Plays from the playhead and waits for its sound: the audio engine
 * measures its clock against the playhead only once the sound there has
 * started.
 */
async function playUntilSoundStarts(d, shown) {
  await d.executeScript("window.__tessavoltaTest.previewMeasurements?.reset();");
  await (await playButton(d, "Play preview")).click();
  await playButton(d, "Pause preview");
  await d.wait(
    async () =>
      (await d.executeScript("return window.__tessavoltaTest.previewMeasurements?.skewAtMs.length ?? 0;")) > 0,
    60000,
    `the sound at ${shown} never started`,
  );
}

before(async () => {
  home = makeEditorHome("long-sound");
  music = path.join(home.dirs.home, "Music", "long");
  mkdirSync(music, { recursive: true });
  // An hour of silence at 8 kbit/s: 3.6 MB of MP3, some 700 MB once decoded whole.
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "anullsrc=channel_layout=mono:sample_rate=8000",
    "-t",
    "3600",
    "-b:a",
    "8k",
    path.join(music, "an-hour.mp3"),
  );
  previewDir = path.join(home.dirs.temp, `slideshow-preview-${process.geteuid()}`);
  mkdirSync(previewDir, { recursive: true, mode: 0o700 });
  for (const name of leftovers) writeFileSync(path.join(previewDir, name), "an earlier run's sound");
});
after(() => home?.remove());

const soundFiles = () =>
  existsSync(previewDir) ? readdirSync(previewDir).filter((f) => f.startsWith("slideshow-preview-audio-")) : [];

test("a long song plays from deep inside it, extracted in windows", async () => {
  const app = await startEditor(home);
  try {
    const d = app.driver;
    assert.ok(await editorMounted(d), "the application frame did not mount");
    assert.deepEqual(
      soundFiles().filter((f) => leftovers.includes(f)),
      [],
      "the earlier run's sound files are removed at start",
    );
    await createProjectWithMedia(d, home, "Long Sound", { music });
    await openTimelineTab(d);
    await waitForTimeText(d, "0:00 / 60:00");

    await scrubTo(d, 40 * 60 * 1000);
    await waitForTimeText(d, "40:00 / 60:00");
    await playUntilSoundStarts(d, "40:00");
    await d.wait(async () => (await timeText(d)) >= "40:03", 60000, "the playhead never passed 40:03");
    await screenshot(d, "long-sound-01-playing");
    await (await playButton(d, "Pause preview")).click();
    await playButton(d, "Play preview");

    // Only windows of the song were extracted, around the playhead: as stereo
    // 16-bit sound each of 20 s is under 4 MB. The sound started from a lead
    // of 3 s at the playhead, made while its window was.
    const files = soundFiles();
    const named = files.map((f) => /^slideshow-preview-audio-\d+-\d+-(\d+)-(\d+)-\d+\.wav$/.exec(f));
    assert.ok(named.length > 0 && named.every(Boolean), `sound files: ${files.join(", ")}`);
    const windows = named.filter((m) => m[2] === "20000");
    const leads = named.filter((m) => m[2] !== "20000");
    assert.ok(
      leads.every((m) => Number(m[2]) <= 3000),
      `every other sound file is a lead of at most 3 s: ${files.join(", ")}`,
    );
    const starts = windows.map((m) => Number(m[1]));
    assert.ok(starts.includes(2_400_000), `the window at 40:00 was made: ${starts.join(", ")}`);
    assert.ok(
      leads.some((m) => m[1] === "2400000"),
      `the lead at 40:00 was made: ${leads.map((m) => m[0]).join(", ")}`,
    );
    const bytes = files.reduce((sum, f) => sum + statSync(path.join(previewDir, f)).size, 0);
    assert.ok(bytes < 32 << 20, `the sound files take ${bytes} bytes`);
    console.log(`windows made: ${starts.length}, ${(bytes / 1e6).toFixed(1)} MB`);

    // Later plays from new points, after it and before it, start their sound too.
    for (const [at, shown] of [
      [55 * 60 * 1000, "55:00"],
      [12 * 60 * 1000, "12:00"],
    ]) {
      await scrubTo(d, at);
      await waitForTimeText(d, `${shown} / 60:00`);
      await playUntilSoundStarts(d, shown);
      await (await playButton(d, "Pause preview")).click();
      await playButton(d, "Play preview");
    }
  } catch (error) {
    await screenshot(app.driver, "long-sound-failure").catch(() => undefined);
    throw error;
  } finally {
    await app.stop();
  }
});
