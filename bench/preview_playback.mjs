// Driven by bench/preview_playback.sh: imports the generated slideshow into a
// new project, plays it in the Timeline tab and reads the player's frame
// times and the audio engine's skew samples.
import { cpSync } from "node:fs";
import path from "node:path";
import { editorMounted, makeEditorHome, startEditor, storeCall } from "../e2e/lib/editor_session.mjs";
import { createProjectWithMedia, openTimelineTab, timeText } from "../e2e/lib/preview_session.mjs";
import { byText } from "../e2e/lib/editor_session.mjs";

const [work, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText);
const home = makeEditorHome("preview-bench");
const photos = path.join(home.dirs.home, "Pictures", "bench");
const music = path.join(home.dirs.home, "Music", "bench");
cpSync(path.join(work, "photos"), photos, { recursive: true });
cpSync(path.join(work, "music"), music, { recursive: true });

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
};

const app = await startEditor(home);
try {
  const d = app.driver;
  if (!(await editorMounted(d))) throw new Error("the application frame did not mount");
  await createProjectWithMedia(d, home, "Preview Bench", { music, visuals: photos });
  // The default layout: the photos share the music's length, each with its default move.
  await storeCall(d, `store().applyTimelineLayoutSettingsChange({ visualLayoutMode: "match_audio" });`);
  await storeCall(
    d,
    `for (const c of store().project.timeline.imageClips.slice(0, -1)) {
       const r = store().applyTimelineOp({ type: "set_transition", clipId: c.id, transitionOut: { type: "dissolve", durationMs: 500 } });
       if (!r.ok) throw new Error(r.reason);
     }`,
  );
  const clips = await storeCall(d, "return store().project.timeline.imageClips.length;");
  await openTimelineTab(d);
  await d.executeScript("window.__tessavoltaTest.previewMeasurements?.reset();");
  const started = Date.now();
  await (await byText(d, "button", "Play preview")).click();
  const target = `0:${String(seconds).padStart(2, "0")}`;
  while (!(await timeText(d)).startsWith(target)) await new Promise((r) => setTimeout(r, 100));
  await (await byText(d, "button", "Pause preview")).click();
  const wall = (Date.now() - started) / 1000;
  const m = await d.executeScript("return window.__tessavoltaTest.previewMeasurements;");
  const frames = m.frameTimesMs;
  const span = frames.reduce((a, b) => a + b, 0) / 1000;
  const skew = m.skewMs.map(Math.abs);
  console.log(`clips ${clips}, played ${span.toFixed(2)} s of animation frames (${wall.toFixed(1)} s wall)`);
  console.log(`painted frames per second: ${(frames.length / span).toFixed(1)} (${frames.length} frames)`);
  console.log(
    `frame time ms: median ${percentile(frames, 50).toFixed(1)}, p95 ${percentile(frames, 95).toFixed(1)}, max ${Math.max(...frames).toFixed(1)}; under 25 ms: ${((100 * frames.filter((f) => f < 25).length) / frames.length).toFixed(1)} %`,
  );
  console.log(
    `audio skew ms (|playhead − audio clock|, ${skew.length} samples): median ${percentile(skew, 50).toFixed(1)}, p95 ${percentile(skew, 95).toFixed(1)}, max ${Math.max(...skew).toFixed(1)}`,
  );
} finally {
  await app.stop();
  home.remove();
}
