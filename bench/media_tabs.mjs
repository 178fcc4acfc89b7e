// Visuals tab with 500 photos of 4000×3000: time from opening the tab to a
// first screen of ready thumbnails, animation-frame times while the list is
// scrolled from top to bottom, and the web process's memory. Run through
// bench/media_tabs.sh (under Xvfb); figures are printed, never asserted.

import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import { repoRoot } from "../e2e/lib/app.mjs";
import {
  byText,
  editorMounted,
  makeEditorHome,
  startEditor,
  storeCall,
  storeWait,
} from "../e2e/lib/editor_session.mjs";
import { memoryText, webProcessMemory } from "./web_process.mjs";

const COUNT = Number(process.env.BENCH_PHOTOS ?? 500);
const SCROLL_PX_PER_FRAME = Number(process.env.BENCH_SCROLL_STEP ?? 40);
const media = path.join(repoRoot, "build", "bench-media", `photos-${COUNT}`);

function generatePhotos() {
  if (existsSync(media) && readdirSync(media).filter((f) => f.endsWith(".jpg")).length === COUNT) return;
  mkdirSync(media, { recursive: true });
  console.log(`generating ${COUNT} photos of 4000×3000 in ${media} …`);
  execFileSync("ffmpeg", [
    "-v",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc2=s=4000x3000:r=1",
    "-frames:v",
    String(COUNT),
    "-q:v",
    "4",
    path.join(media, "photo-%03d.jpg"),
  ]);
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

generatePhotos();
const home = makeEditorHome("bench-tabs");
const shows = path.join(home.dirs.home, "Shows");
mkdirSync(shows, { recursive: true });
const app = await startEditor(home);
try {
  const d = app.driver;
  if (!(await editorMounted(d, 60000))) throw new Error("the application frame did not mount");
  await d.manage().window().setRect({ width: 1280, height: 960 });
  await d.manage().setTimeouts({ script: 900000 });
  home.answer({ open: shows });
  await (await byText(d, "button", "New")).click();
  await (await d.findElement({ css: "[role=dialog] input[type=text]" })).sendKeys("Bench");
  await (await byText(d, "button", "Select parent folder")).click();
  await new Promise((r) => setTimeout(r, 500));
  await (await byText(d, "button", "Create")).click();
  await storeWait(d, "store().filePath");
  // The photos are copied into the app's home, as a user's pictures would be there.
  const pictures = path.join(home.dirs.home, "Pictures", "bench");
  mkdirSync(pictures, { recursive: true });
  for (const f of readdirSync(media)) copyFileSync(path.join(media, f), path.join(pictures, f));
  home.answer({ open: pictures });
  const importStart = Date.now();
  await storeCall(d, "await store().pickMediaFolder();");
  await storeCall(
    d,
    `await store().importMedia({ sourcePaths: [args[0]], sourceType: "folder", target: "visuals", storage: "in_place" });`,
    pictures,
  );
  const clips = await storeWait(d, "store().project.timeline.imageClips.length", 600000);
  console.log(`imported ${clips} photos in ${Date.now() - importStart} ms (not part of the figures)`);
  const memBefore = webProcessMemory();

  const firstScreenMs = await d.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === 'Visuals');
    const t0 = performance.now();
    let shownMs = null;
    tab.click();
    // A click is a discrete event: the tab's render and commit have run by now.
    const renderedMs = performance.now() - t0;
    const check = () => {
      const area = document.querySelector('[aria-label="Media import"]');
      const canvases = area ? [...area.querySelectorAll('li[data-reorder-index] canvas')] : [];
      if (area && canvases.length > 0) {
        if (shownMs === null) shownMs = performance.now() - t0;
        const box = area.getBoundingClientRect();
        const visible = canvases.filter((c) => {
          const r = c.getBoundingClientRect();
          return r.bottom > box.top && r.top < box.bottom;
        });
        const ready = visible.filter((c) => c.dataset.previewReady === 'true').length;
        if (visible.length > 0 && ready === visible.length) {
          done({ ms: performance.now() - t0, shownMs, renderedMs, visible: visible.length, ready });
          return;
        }
        // A thumbnail that failed never turns ready: say so instead of waiting for ever.
        if (performance.now() - t0 > 120000) {
          done({ ms: null, shownMs, renderedMs, visible: visible.length, ready });
          return;
        }
      }
      requestAnimationFrame(check);
    };
    requestAnimationFrame(check);`);
  const memAfterFirst = webProcessMemory();

  await d.manage().setTimeouts({ script: 600000 });
  const scroll = await d.executeAsyncScript(
    `
    const done = arguments[arguments.length - 1];
    const step = arguments[0];
    const area = document.querySelector('[aria-label="Media import"]');
    const deltas = [];
    let last = performance.now();
    const tick = (now) => {
      deltas.push(now - last);
      last = now;
      const max = area.scrollHeight - area.clientHeight;
      if (area.scrollTop >= max - 1) {
        done({ deltas, scrollHeight: area.scrollHeight });
        return;
      }
      area.scrollTop = Math.min(max, area.scrollTop + step);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame((now) => { last = now; requestAnimationFrame(tick); });`,
    SCROLL_PX_PER_FRAME,
  );
  const memAfterScroll = webProcessMemory();
  // Stills are made once the scroll settles: wait for every thumbnail and say how long that took.
  const settled = await d.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const t0 = performance.now();
    const check = () => {
      const canvases = [...document.querySelectorAll('li[data-reorder-index] canvas')];
      const ready = canvases.filter((c) => c.dataset.previewReady === 'true').length;
      if (ready === canvases.length || performance.now() - t0 > 120000) done({ ready, ms: performance.now() - t0 });
      else requestAnimationFrame(check);
    };
    check();`);
  const ready = settled.ready;
  const deltas = scroll.deltas.slice(1);
  const under33 = deltas.filter((x) => x < 33).length / deltas.length;
  console.log(`photos: ${COUNT} of 4000×3000, medium view, window 1280×960`);
  console.log(
    firstScreenMs.ms === null
      ? `first screen never ready: ${firstScreenMs.ready} of ${firstScreenMs.visible} thumbnails on screen ready after 120 s`
      : `first screen of ready thumbnails: ${Math.round(firstScreenMs.ms)} ms (${firstScreenMs.visible} thumbnails on screen; ` +
          `rendered and committed after ${Math.round(firstScreenMs.renderedMs)} ms, on screen after ${Math.round(firstScreenMs.shownMs)} ms)`,
  );
  console.log(
    `scrolling ${scroll.scrollHeight} px at ${SCROLL_PX_PER_FRAME} px per frame: ${deltas.length} frames, ` +
      `p50 ${percentile(deltas, 50).toFixed(1)} ms, p95 ${percentile(deltas, 95).toFixed(1)} ms, ` +
      `max ${Math.max(...deltas).toFixed(1)} ms, ${(under33 * 100).toFixed(1)} % under 33 ms`,
  );
  console.log(`thumbnails ready after the scroll: ${ready} of ${clips}, ${Math.round(settled.ms)} ms after it ended`);
  console.log(`web process memory before the tab: ${memoryText(memBefore)}`);
  console.log(`web process memory at the first screen: ${memoryText(memAfterFirst)}`);
  console.log(`web process memory after the scroll: ${memoryText(memAfterScroll)} (target: under 1024 MiB)`);
} finally {
  await app.stop();
  home.remove();
}
