// Import of 1000 photos through the store, split by phase, and the commit of
// one edit on a 2000-clip project. Probing is answered by the in-memory
// platform at once, so the import's time here is its own overhead.
import { bench, describe } from "vitest";
import { createFakePlatform } from "../platform/fake";
import { setPlatform } from "../platform";
import { newProjectDocument } from "../project";
import { createMemorySettingsStore } from "../settings";
import { createPlatformStoreDeps } from "./platformDeps";
import { ProjectStoreController } from "./projectStoreController";
import { installProbeCommands } from "./testing/storeHarness";
import { IDLE_MEDIA_IMPORT, type MediaImportPhase } from "./types";
import { at } from "../utils/at";

function controllerWithPhotos(count: number) {
  const platform = createFakePlatform();
  installProbeCommands(platform);
  setPlatform(platform);
  for (let i = 0; i < count; i += 1) platform.fs.seedFile(`/media/photos/p${String(i).padStart(4, "0")}.jpg`, "x");
  const deps = createPlatformStoreDeps({
    settingsStore: createMemorySettingsStore(),
    pushToast: () => {},
    logEvent: () => {},
  });
  deps.clearThumbnailCaches = () => {};
  const project = newProjectDocument("Bench");
  const controller = new ProjectStoreController(deps, {
    project: { ...project, timelineSettings: { ...project.timelineSettings, visualLayoutMode: "fixed_duration" } },
    filePath: "/p/bench/bench.slideshow.json",
    isDirty: false,
    lastError: null,
    mediaImport: IDLE_MEDIA_IMPORT,
  });
  return controller;
}

async function timedImport(count: number): Promise<Record<string, number>> {
  const controller = controllerWithPhotos(count);
  const spent: Record<string, number> = {};
  let phase: MediaImportPhase = "idle";
  let since = performance.now();
  controller.subscribe(() => {
    const next = controller.snapshot.mediaImport.phase;
    if (next === phase) return;
    const now = performance.now();
    spent[phase] = (spent[phase] ?? 0) + now - since;
    phase = next;
    since = now;
  });
  const start = performance.now();
  await controller.media.importMedia({
    sourcePaths: ["/media/photos"],
    sourceType: "folder",
    target: "visuals",
    storage: "in_place",
  });
  spent.total = performance.now() - start;
  delete spent.idle;
  if (controller.snapshot.project!.timeline.imageClips.length !== count) throw new Error("import incomplete");
  controller.dispose();
  return spent;
}

describe("project store", async () => {
  const phases = await timedImport(1000);
  console.log(
    "import of 1000 photos, ms by phase:",
    Object.fromEntries(Object.entries(phases).map(([k, v]) => [k, Math.round(v * 10) / 10])),
  );

  bench(
    "import 1000 photos (folder pick to laid-out timeline)",
    async () => {
      await timedImport(1000);
    },
    { iterations: 5, time: 0 },
  );

  const big = controllerWithPhotos(2000);
  await big.media.importMedia({
    sourcePaths: ["/media/photos"],
    sourceType: "folder",
    target: "visuals",
    storage: "in_place",
  });
  const clips = big.snapshot.project!.timeline.imageClips;
  let n = 0;
  bench("commit one edit on a 2000-clip project", () => {
    n += 1;
    const clip = at(clips, n % clips.length);
    const result = big.document.applyTimelineOp({
      type: "set_clip_duration",
      clipId: clip.id,
      durationMs: 3000 + (n % 7) * 100,
    });
    if (!result.ok) throw new Error(result.reason);
  });
});
