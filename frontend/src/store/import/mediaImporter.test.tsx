// Media import: phases and counters, copies, probes, failures and edits made meanwhile.
import { describe, expect, it, vi } from "vitest";
import { createFakePlatform } from "../../platform/fake";
import { collectLibraryNotices } from "../../media/libraryHealth";
import {
  controllerWithProject,
  defaultProbeReply,
  nullProbe,
  recordImportStates,
  until,
  installProbeCommands,
  mountStore,
  seedMedia,
  importFolderWith,
  setUpWholeStoreTests,
} from "../testing/storeHarness";
import { deferred, importFolder, newProject, projectWithMedia } from "../testing/storeScenarios";
import { at } from "../../utils/at";

setUpWholeStoreTests();

describe("media import", () => {
  it("goes through its phases with overall and step counters", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["b.jpg", "a.jpg", "notes.txt", "clip.mov"]);
    const states = recordImportStates(controller);
    await importFolderWith(controller, "/media/photos");
    const phases = states.map((s) => s.phase).filter((p, i, all) => i === 0 || all[i - 1] !== p);
    expect(phases).toEqual(["scanning", "probing", "generating", "idle"]);
    expect(states.filter((s) => s.phase === "scanning").at(-1)).toMatchObject({
      target: "visuals",
      completed: 4,
      total: 4,
      stepCompleted: 4,
      stepTotal: 4,
    });
    expect(states.filter((s) => s.phase === "probing")).toEqual([
      {
        phase: "probing",
        target: "visuals",
        completed: 3,
        total: 6,
        stepCompleted: 0,
        stepTotal: 3,
        currentPath: null,
      },
      {
        phase: "probing",
        target: "visuals",
        completed: 4,
        total: 6,
        stepCompleted: 1,
        stepTotal: 3,
        currentPath: "/media/photos/a.jpg",
      },
      {
        phase: "probing",
        target: "visuals",
        completed: 5,
        total: 6,
        stepCompleted: 2,
        stepTotal: 3,
        currentPath: "/media/photos/b.jpg",
      },
      {
        phase: "probing",
        target: "visuals",
        completed: 6,
        total: 6,
        stepCompleted: 3,
        stepTotal: 3,
        currentPath: "/media/photos/clip.mov",
      },
    ]);
    const project = controller.snapshot.project!;
    expect(project.library.map((a) => [a.path.split("/").pop(), a.kind, a.status])).toEqual([
      ["a.jpg", "image", "ready"],
      ["b.jpg", "image", "ready"],
      ["clip.mov", "video", "ready"],
    ]);
    expect(project.timeline.imageClips).toHaveLength(3);
    expect(project.mediaRoots.imagesDir).toBe("/media/photos");
    expect(controller.snapshot.isDirty).toBe(true);
  });

  it("passes through generating only into an empty timeline", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/p1", ["a.jpg"]);
    seedMedia(platform, "/media/p2", ["b.jpg"]);
    let states = recordImportStates(controller);
    await importFolderWith(controller, "/media/p1");
    expect(states.map((s) => s.phase)).toContain("generating");
    states = recordImportStates(controller);
    await controller.media.importMedia({
      sourcePaths: ["/media/p2"],
      sourceType: "files",
      target: "visuals",
      storage: "in_place",
    });
    expect(states.map((s) => s.phase)).not.toContain("generating");
    expect(controller.snapshot.project!.timeline.imageClips).toHaveLength(1);
  });

  it("adds chosen files without changing the track's media root", async () => {
    const { controller, platform } = controllerWithProject();
    const song = at(seedMedia(platform, "/media/songs", ["one.mp3", "two.mp3"]), 0);
    await controller.media.importMedia({
      sourcePaths: [song],
      sourceType: "files",
      target: "audio",
      storage: "in_place",
    });
    const project = controller.snapshot.project!;
    expect(project.library.map((a) => a.path)).toEqual([song]);
    expect(project.mediaRoots.songsDir).toBeNull();
    expect(project.timeline.songClips).toHaveLength(1);
  });

  it("re-imports files already in the library by probing them again, adding nothing", async () => {
    const h = mountStore();
    await projectWithMedia(h);
    const before = h.store.project!;
    const batches: number[] = [];
    const probe = h.platform.script.commandHandlers.probe_media_batch;
    if (!probe) throw new Error("the batch probe was not scripted");
    h.platform.script.commandHandlers.probe_media_batch = (args) => {
      batches.push(((args?.items ?? []) as unknown[]).length);
      return probe(args);
    };
    await importFolder(h, "/media/photos", "visuals");
    expect(batches).toEqual([3]);
    expect(h.store.project!.library.map((a) => a.id)).toEqual(before.library.map((a) => a.id));
    expect(h.store.project!.timeline.imageClips.map((c) => c.id)).toEqual(before.timeline.imageClips.map((c) => c.id));
  });

  it("refuses to copy into the folder of a project that has no path", async () => {
    const { controller, platform } = controllerWithProject({ filePath: null });
    seedMedia(platform, "/media/photos", ["a.jpg"]);
    await importFolderWith(controller, "/media/photos", { storage: "project_copy" });
    expect(controller.snapshot.lastError).toEqual({
      kind: "io_error",
      message: "Save the project before copying media into the project folder.",
    });
    expect(platform.calls.invoked).toEqual([]);
    expect(controller.snapshot.project!.library).toEqual([]);
  });

  it("copies into the project's visuals folder under free names and records the storage", async () => {
    const h = mountStore();
    await newProject(h);
    seedMedia(h.platform, "/media/photos", ["a.jpg"]);
    h.platform.fs.seedFile("/home/u/Shows/beach-trip/visuals/a.jpg", "already there");
    await importFolder(h, "/media/photos", "visuals", "project_copy");
    const asset = at(h.store.project!.library, 0);
    expect(asset.path).toBe("/home/u/Shows/beach-trip/visuals/a (2).jpg");
    expect(asset.storage).toBe("project_copy");
    expect(h.store.project!.mediaRoots.imagesDir).toBe("/home/u/Shows/beach-trip/visuals");
    expect(h.store.project!.clipRemovalSettings.defaultMediaImportStorage).toBe("project_copy");
  });

  it("rolls the library back when a copy fails, keeping the files already copied", async () => {
    const h = mountStore();
    await newProject(h);
    seedMedia(h.platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
    const copy = h.platform.fs.copyFile;
    h.platform.fs.copyFile = async (from, to) => {
      if (from.endsWith("b.jpg")) throw new Error("no space left");
      return copy(from, to);
    };
    const before = h.store.project!;
    await importFolder(h, "/media/photos", "visuals", "project_copy");
    expect(h.store.project).toEqual(before);
    expect(h.store.isDirty).toBe(false);
    expect(h.store.mediaImport.phase).toBe("idle");
    expect(h.store.lastError).toEqual({ kind: "io_error", message: "no space left" });
    expect(h.platform.fs.paths()).toContain("/home/u/Shows/beach-trip/visuals/a.jpg");
  });

  it("shows the inspector text and leaves the library as it was when the inspector cannot start", async () => {
    const platform = createFakePlatform();
    installProbeCommands(platform, { inspectorUnavailable: true });
    const h = mountStore({ platform });
    await newProject(h);
    seedMedia(platform, "/media/photos", ["a.jpg"]);
    await importFolder(h, "/media/photos", "visuals");
    expect(h.store.project!.library).toEqual([]);
    expect(h.store.lastError?.message).toBe(
      "The bundled media inspector is unavailable. Try reinstalling the app or set SLIDESHOW_FFPROBE_PATH.",
    );
  });

  it("files that fail to probe become failed entries without clips", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "broken.jpg"]);
    await importFolderWith(controller, "/media/photos");
    const project = controller.snapshot.project!;
    expect(project.library.map((a) => a.status)).toEqual(["ready", "probe_failed"]);
    expect(project.timeline.imageClips).toHaveLength(1);
    expect(controller.snapshot.lastError).toBeNull();
  });

  it("writes each file that failed or was left out, with its reason, to the event log", async () => {
    const { controller, platform, events } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "broken.jpg", "caf\uFFFD.jpg"]);
    const stat = platform.fs.stat.bind(platform.fs);
    vi.spyOn(platform.fs, "stat").mockImplementation(async (path) => {
      if (path.endsWith("caf\uFFFD.jpg")) throw new Error("No such file or directory");
      return stat(path);
    });
    await controller.media.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    expect(events).toEqual([
      { kind: "warning", message: "Skipped /media/photos/caf\uFFFD.jpg: No such file or directory" },
      { kind: "error", message: "Could not probe /media/photos/broken.jpg: cannot read" },
    ]);
  });

  it("counts a probe result the page refuses as that file failing, names it, and imports the rest", async () => {
    const { controller, platform } = controllerWithProject();
    installProbeCommands(platform, {
      reply: (path, kind) =>
        path.endsWith("corrupt.jpg")
          ? { status: "ok", data: { ...nullProbe, width: 0, height: 0 } }
          : defaultProbeReply(path, kind),
    });
    seedMedia(platform, "/media/photos", ["a.jpg", "corrupt.jpg", "z.jpg"]);
    await importFolderWith(controller, "/media/photos");
    const project = controller.snapshot.project!;
    expect(controller.snapshot.lastError).toBeNull();
    expect(project.library.map((a) => [a.path, a.status])).toEqual([
      ["/media/photos/a.jpg", "ready"],
      ["/media/photos/corrupt.jpg", "probe_failed"],
      ["/media/photos/z.jpg", "ready"],
    ]);
    expect(project.library[1]?.probe).toBeUndefined();
    expect(project.timeline.imageClips).toHaveLength(2);
    expect(collectLibraryNotices(project)).toEqual([
      {
        kind: "probe_failed",
        message: "Could not probe corrupt.jpg. Verify it is a supported image, video, or audio format.",
      },
    ]);
  });

  it("imports the rest of a folder when one entry cannot be read, and names that entry", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["plain.jpg", "caf\uFFFD.jpg"]);
    const stat = platform.fs.stat.bind(platform.fs);
    vi.spyOn(platform.fs, "stat").mockImplementation(async (path) => {
      if (path.endsWith("caf\uFFFD.jpg")) throw new Error("No such file or directory");
      return stat(path);
    });
    await importFolderWith(controller, "/media/photos");
    expect(controller.snapshot.project!.library.map((a) => a.path)).toEqual(["/media/photos/plain.jpg"]);
    expect(controller.snapshot.lastError).toEqual({
      kind: "io_error",
      message:
        "Imported the rest of the folder; left out 1 file that could not be read: caf\uFFFD.jpg (No such file or directory).",
    });
  });

  it("keeps edits made while the files are being probed", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg"]);
    const gate = deferred();
    const probe = platform.script.commandHandlers.probe_media_batch;
    if (!probe) throw new Error("the batch probe was not scripted");
    platform.script.commandHandlers.probe_media_batch = async (args) => {
      await gate.promise;
      return probe(args);
    };
    const importing = importFolderWith(controller, "/media/photos");
    await until(() => controller.snapshot.mediaImport.phase === "probing");
    controller.document.updateProjectName("Renamed during import");
    const asset = at(controller.snapshot.project!.library, 0);
    controller.document.updateImageAssetTags(asset.id, ["sea"]);
    gate.resolve();
    await importing;
    const project = controller.snapshot.project!;
    expect(project.name).toBe("Renamed during import");
    expect(at(project.library, 0).tags).toEqual(["sea"]);
    expect(at(project.library, 0).probe?.width).toBe(4000);
    expect(project.timeline.imageClips).toHaveLength(2);
  });
});
