// Timeline tab with a long project, in the real window under Xvfb: time to
// render the tab, frame times while the tracks scroll and while a trim handle
// is dragged, and the time from a slice to the repainted tracks.
//
// Two figures per frame. The delta between animation-frame callbacks is the
// raw pace, but here it is not the display's: without a GPU the page is drawn
// directly, and the engine runs a rendering update whenever one is asked for
// and at most one ahead of the window's 60 Hz paint, so an on-time frame reads
// 16 or 17 ms, while updates that paint nothing, or run ahead, read a few
// milliseconds. The window's paint clock (GTK's, at a fixed 16.7 ms when no
// compositing manager reports frame timings) does not follow the X server's
// refresh, so the pace cannot be raised in this display. The work of a frame
// is therefore measured as well: from the start of its rendering update (the
// callback's timestamp) until the update, its layout and paint, and the tasks
// it queued (the page's render of the change) are done, or until the next
// frame starts if that comes first. A frame meets its budget when its work
// fits in the display interval; that is the figure the 16 ms target reads.
// Needs a built app (scripts/build.sh) and e2e/node_modules (scripts/setup.sh).
//   xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- node bench/timeline.mjs [clips]   (default 2000)
// TESSAVOLTA_BIN picks another build; BENCH_FRAMES=1 also prints every frame time.

import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { randomUUID } from "node:crypto";
import { run } from "../e2e/lib/app.mjs";
import { editorMounted, makeEditorHome, startEditor, storeCall, storeWait } from "../e2e/lib/editor_session.mjs";

const clips = Number(process.argv[2] ?? 2000);
const SLICES = 7;
const songs = Number(process.env.BENCH_SONGS ?? Math.max(1, Math.round(clips / 4)));
const photos = clips - songs;

const home = makeEditorHome("bench-timeline");
const media = path.join(home.dirs.home, "Pictures", "bench");
mkdirSync(media, { recursive: true });
const still = path.join(media, "still.jpg");
const tone = path.join(media, "tone.wav");
await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=c=teal:s=320x240", "-frames:v", "1", still]);
await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", tone]);

// A project file written as the editor writes it: every photo 2 s with a cut, every song 8 s.
const library = [];
const imageClips = [];
const songClips = [];
for (let i = 0; i < photos; i++) {
  const file = path.join(media, `p${i}.jpg`);
  copyFileSync(still, file);
  library.push({
    id: `v${i}`,
    kind: "image",
    path: file,
    fingerprint: `${file}|1|0`,
    status: "ready",
    probe: { width: 4000, height: 3000 },
  });
  imageClips.push({
    id: randomUUID(),
    assetId: `v${i}`,
    durationMs: 2000,
    transitionOut: { type: "cut", durationMs: 0 },
  });
}
for (let i = 0; i < songs; i++) {
  const file = path.join(media, `s${i}.wav`);
  copyFileSync(tone, file);
  library.push({
    id: `s${i}`,
    kind: "song",
    path: file,
    fingerprint: `${file}|1|0`,
    status: "ready",
    probe: { durationMs: 8000, sampleRate: 44100, channels: 1 },
  });
  songClips.push({ id: randomUUID(), assetId: `s${i}`, durationMs: 8000 });
}
const now = new Date().toISOString();
const projectFile = path.join(home.dirs.home, "bench.slideshow.json");
writeFileSync(
  projectFile,
  JSON.stringify({
    version: 3,
    id: randomUUID(),
    name: "Bench",
    createdAt: now,
    updatedAt: now,
    mediaRoots: { imagesDir: media, songsDir: media },
    library,
    timeline: { frameRate: 60, songClips, imageClips },
    exportSettings: { presetId: "1080p", outputMode: "muxed", fps: 60, destinationPath: null },
    previewSettings: { maxLongEdgePx: 1280, canvasHeightPx: null, timelineZoomScaleVersion: 2, timelineZoomIndex: 6 },
    clipRemovalSettings: {
      defaultImageDeleteAvMode: "trim",
      defaultDeleteCopiedMediaFile: false,
      defaultMediaImportStorage: "in_place",
    },
    timelineSettings: { visualLayoutMode: "fixed_duration", defaultPhotoDurationMs: 2000, masterVolume: 1 },
  }),
);

// Runs `count` animation frames in the page, calling `step(i)` at the start of
// each; answers [delta, work] per frame. The end of a frame's work is seen by
// a message posted after the step and posted once more when it arrives, so it
// comes after the tasks the rendering update queued.
const RECORDER = `
  window.benchFrames = (count, step) => new Promise((resolve) => {
    const frames = [];
    const channel = new MessageChannel();
    let open = null;
    channel.port1.onmessage = (event) => {
      if (event.data.again) return channel.port2.postMessage({ frame: event.data.frame, again: false });
      const frame = frames[event.data.frame];
      if (frame === open) { frame.work = performance.now() - frame.start; open = null; }
    };
    let last = null;
    const tick = (now) => {
      if (open) { open.work = now - open.start; open = null; }
      if (last !== null) frames.push({ delta: now - last, start: now, work: NaN });
      last = now;
      if (frames.length > count) return setTimeout(() => resolve(frames.slice(0, count).map((f) => [f.delta, f.work])), 100);
      step(frames.length);
      requestAnimationFrame(tick);
      if (frames.length > 0) {
        open = frames[frames.length - 1];
        channel.port2.postMessage({ frame: frames.length - 1, again: true });
      }
    };
    requestAnimationFrame(tick);
  });`;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
};
// The page's clock counts whole milliseconds: a frame read as 16 ms took 16 to 17 ms.
const share = (deltas, limit) => ((100 * deltas.filter((d) => d < limit).length) / deltas.length).toFixed(1);
const figures = (values) =>
  `median ${percentile(values, 50).toFixed(1)} ms, p95 ${percentile(values, 95).toFixed(1)} ms, ` +
  `max ${Math.max(...values).toFixed(1)} ms, ${share(values, 16)} % under 16 ms (${share(values, 16.7)} % under 16.7 ms)`;
const summary = (name, frames) => {
  const deltas = frames.map(([delta]) => delta);
  const work = frames.map(([, w]) => w);
  console.log(`${name}: ${frames.length} frames`);
  console.log(`  work of a frame:   ${figures(work)}`);
  console.log(`  callback deltas:   ${figures(deltas)}`);
  if (process.env.BENCH_FRAMES) console.log(JSON.stringify(frames.map((f) => f.map((x) => Math.round(x)))));
};

const { driver: d, stop } = await startEditor(home);
try {
  if (!(await editorMounted(d, 30000))) throw new Error("the application frame did not mount");
  await d.manage().setTimeouts({ script: 600_000 });
  home.answer({ open: projectFile });
  await storeCall(d, "store().requestOpenProject();");
  await storeWait(d, `store().project || store().lastError`, 60000);
  const opened = await storeCall(d, "return store().project ? null : JSON.stringify(store().lastError);");
  if (opened) throw new Error(`the project did not open: ${opened}`);

  // Render of the tab: from the click to the second frame with every block in place.
  const renderMs = await d.executeAsyncScript(`
    const done = arguments[0];
    const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === 'Timeline');
    const other = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === 'Settings');
    other.click();
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const t0 = performance.now();
      tab.click();
      const wait = () => {
        const blocks = document.querySelectorAll('[aria-label^="image clip"], [aria-label^="song clip"]').length;
        if (blocks > 0) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
        else requestAnimationFrame(wait);
      };
      wait();
    }));`);
  console.log(`clips: ${clips} (${photos} photos, ${songs} songs)`);
  console.log(`render of the Timeline tab: ${renderMs.toFixed(0)} ms`);

  await d.executeScript(RECORDER);

  // The machine's own pace: frames with nothing to do, for comparison.
  summary("idle frames", await d.executeAsyncScript(`benchFrames(120, () => {}).then(arguments[0]);`));

  // Scrolling the tracks from start to end in about 600 frames (at least 40 px a frame).
  const scroll = await d.executeAsyncScript(`
    const done = arguments[0];
    const scroller = document.querySelector('[aria-label="Timeline tracks"]');
    const stride = Math.max(40, Math.ceil(scroller.scrollWidth / 600));
    const frames = Math.ceil((scroller.scrollWidth - scroller.clientWidth) / stride);
    benchFrames(Math.min(frames, 3000), () => { scroller.scrollLeft += stride; }).then(done);`);
  summary("scrolling the tracks", scroll);

  // Dragging the end handle of a photo in the middle, 2 px a frame for 300 frames.
  await d.executeScript(
    `[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === 'Trim clip').click();`,
  );
  const drag = await d.executeAsyncScript(`
    const done = arguments[0];
    const handles = [...document.querySelectorAll('[aria-label^="Trim end of"]')];
    const handle = handles[Math.floor(handles.length / 2)];
    handle.scrollIntoView({ inline: 'center' });
    const box = handle.getBoundingClientRect();
    let x = box.left + 2;
    handle.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, clientX: x, clientY: box.top + 4 }));
    benchFrames(300, () => {
      x += 2;
      window.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: x }));
    }).then((frames) => {
      window.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: x }));
      done(frames);
    });`);
  summary("dragging a trim handle", drag);

  // Slices: from the click to the frame after the new block is in the document,
  // the first part of it spent in the click's own script (the edit and the render).
  await d.executeScript(
    `[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === 'Slice clip').click();`,
  );
  const slices = [];
  for (let i = 0; i < SLICES; i++) {
    slices.push(
      await d.executeAsyncScript(
        `
    const done = arguments[1];
    const blocks = () => document.querySelectorAll('[aria-label^="image clip"]');
    document.querySelector('[aria-label="Timeline tracks"]').scrollLeft = arguments[0];
    // Settled first: a few frames, then a quiet moment.
    requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
      const drawn = blocks().length;
      const target = blocks()[Math.floor(drawn / 2)];
      const box = target.getBoundingClientRect();
      const t0 = performance.now();
      target.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: box.left + box.width / 2, clientY: box.top + 4 }));
      const script = performance.now() - t0;
      // The frame whose callbacks first see the new block paints it; a task
      // queued from those callbacks runs once that paint is done.
      const wait = () => {
        if (blocks().length <= drawn) return requestAnimationFrame(wait);
        setTimeout(() => {
          const painted = performance.now() - t0;
          requestAnimationFrame(() => done({ painted, next: performance.now() - t0, script }));
        }, 0);
      };
      requestAnimationFrame(wait);
    }, 200))));`,
        i * 20000,
      ),
    );
  }
  const sliceFigures = (key) => {
    const values = slices.map((s) => s[key]);
    return `median ${percentile(values, 50).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`;
  };
  console.log(`slice to repainted tracks (${SLICES} slices): ${sliceFigures("painted")}`);
  console.log(`  of which the click's own script: ${sliceFigures("script")}; to the frame after: ${sliceFigures("next")}`);
} finally {
  await stop();
  home.remove();
}
