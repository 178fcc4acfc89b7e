// Driven by bench/preview_audio.sh: a 10-hour song and a 2-hour video with
// 5.1 sound in one project, played from random points in the Timeline tab.
// Figures are printed, never asserted.
import { cpSync, existsSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { editorMounted, makeEditorHome, startEditor, storeCall } from "../e2e/lib/editor_session.mjs";
import {
  arrangeVisuals,
  createProjectWithMedia,
  openTimelineTab,
  playButton,
  scrubTo,
  timeText,
} from "../e2e/lib/preview_session.mjs";
import { memoryText, webProcessMemory } from "./web_process.mjs";

const [media, playsText] = process.argv.slice(2);
const plays = Number(playsText);
const home = makeEditorHome("preview-audio-bench");
const music = path.join(home.dirs.home, "Music", "bench");
const visuals = path.join(home.dirs.home, "Videos", "bench");
cpSync(path.join(media, "music"), music, { recursive: true });
cpSync(path.join(media, "video"), visuals, { recursive: true });
const TWO_HOURS_MS = 2 * 3600 * 1000;

/** What the app's temporary folder holds, in bytes; a file removed while it is read counts 0. */
function tempBytes(dir = home.dirs.temp) {
  if (!existsSync(dir)) return 0;
  let sum = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, entry.name);
    if (entry.isDirectory()) sum += tempBytes(p);
    else if (entry.isFile()) sum += statSync(p, { throwIfNoEntry: false })?.size ?? 0;
  }
  return sum;
}

// A fixed seed, so that runs compare: points spread over the two hours both files sound in.
let seed = Number(process.env.BENCH_SEED ?? 20261217);
const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const MiB = (bytes) => (bytes / 2 ** 20).toFixed(1);

const app = await startEditor(home);
let mostTemp = 0;
const sampleTemp = () => (mostTemp = Math.max(mostTemp, tempBytes()));
try {
  const d = app.driver;
  if (!(await editorMounted(d))) throw new Error("the application frame did not mount");
  await d.manage().setTimeouts({ script: 600000 });
  const before = webProcessMemory();
  console.log(`web process before the project: ${memoryText(before)}`);
  await createProjectWithMedia(d, home, "Long Sound Bench", { music, visuals });
  await arrangeVisuals(d, { "two-hours-5.1.mp4": { durationMs: TWO_HOURS_MS } });
  const total = await storeCall(d, "return store().project.timeline.imageClips.map((c) => c.durationMs);");
  await openTimelineTab(d);
  const latencies = [];
  for (let i = 0; i < plays; i += 1) {
    const at = Math.floor(random() * (TWO_HOURS_MS - 60000));
    console.log(`play ${i + 1} at ${(at / 60000).toFixed(1)} min …`);
    await scrubTo(d, at);
    await d.wait(async () => !(await timeText(d)).startsWith("0:00 /") || at < 1000, 30000);
    await d.executeScript("window.__tessavoltaTest.previewMeasurements?.reset();");
    const pressed = await d.executeScript(
      `const t = Date.now(); document.querySelector('button[aria-label="Play preview"]').click(); return t;`,
    );
    // The driver answers null for a value the page does not have yet.
    let started = null;
    const giveUp = Date.now() + 60000;
    while (started === null) {
      if (Date.now() > giveUp) {
        const dir = path.join(home.dirs.temp, `slideshow-preview-${process.geteuid()}`);
        const made = readdirSync(dir);
        const sounds = made.filter((f) => f.includes("audio"));
        // Stills of the video share the tool pool with the sound's windows.
        const stills = made.filter((f) => f.includes("frame")).length;
        const state = await d.executeScript(
          "return [document.querySelector('[data-testid=preview-time]').textContent, window.__tessavoltaTest.previewMeasurements?.frameTimesMs.length];",
        );
        const lines = app.log
          .join("")
          .split("\n")
          .filter((l) => /audio|rror|arn/i.test(l))
          .slice(-30);
        throw new Error(
          `the sound at ${at} ms never started: ${JSON.stringify(state)} ${sounds.join(" ")}; ${stills} stills\n${lines.join("\n")}`,
        );
      }
      sampleTemp();
      started = await d.executeScript("return window.__tessavoltaTest.previewMeasurements?.skewAtMs[0] ?? null;");
      if (started === null) await sleep(20);
    }
    latencies.push(started - pressed);
    // Three seconds of playing, then pause.
    while (
      (await d.executeScript(
        "const m = window.__tessavoltaTest.previewMeasurements; return m.skewAtMs.at(-1) - m.skewAtMs[0];",
      )) < 3000
    ) {
      sampleTemp();
      await sleep(100);
    }
    await (await playButton(d, "Pause preview")).click();
    await playButton(d, "Play preview");
    sampleTemp();
    console.log(
      `play at ${(at / 60000).toFixed(1)} min: sound after ${started - pressed} ms; ${memoryText(webProcessMemory())}; temporary files ${MiB(tempBytes())} MiB`,
    );
  }
  const afterPlays = webProcessMemory();
  const sorted = [...latencies].sort((a, b) => a - b);
  console.log(`visual clips (ms): ${JSON.stringify(total)}`);
  console.log(`web process after ${plays} plays: ${memoryText(afterPlays)}`);
  console.log(
    `added by the two files: RSS ${Math.round(afterPlays.rss - before.rss)} MiB, PSS ${Math.round(afterPlays.pss - before.pss)} MiB, peak RSS ${Math.round(afterPlays.peak - before.rss)} MiB over the first reading (target: under 300 MB)`,
  );
  console.log(
    `temporary files: at most ${MiB(mostTemp)} MiB, ${MiB(tempBytes())} MiB at the end (target: under 500 MB)`,
  );
  console.log(
    `play to sound: min ${sorted[0]} ms, median ${sorted[Math.floor(sorted.length / 2)]} ms, max ${sorted.at(-1)} ms over ${plays} plays (target: every play under 1 s)`,
  );
} finally {
  await app.stop();
  home.remove();
}
