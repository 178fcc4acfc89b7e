import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakePlatform } from "../platform/fake";
import { collectLibraryNotices } from "../media/libraryHealth";
import { parseProjectFile } from "../project";
import { createMemorySettingsStore } from "../settings";
import { AUTOSAVE_PERIOD_MS } from "./autosaver";
import {
  controllerWithProject,
  defaultProbeReply,
  nullProbe,
  recordImportStates,
  until,
  createProjectThroughDialog,
  installProbeCommands,
  mountStore,
  run,
  seedMedia,
  settle,
  type Harness,
} from "./testing/storeHarness";
import { at } from "../utils/at";

// These tests mount the whole store over the in-memory platform; leave room on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const PROJECT_FILE = "/home/u/Shows/beach-trip/beach-trip.slideshow.json";

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function newProject(h: Harness, name = "Beach Trip", location = "/home/u/Shows"): Promise<void> {
  await createProjectThroughDialog(h, name, location);
  expect(h.store.project?.name).toBe(name);
}

async function importFolder(
  h: Harness,
  folder: string,
  target: "audio" | "visuals",
  storage: "in_place" | "project_copy" = "in_place",
) {
  await run(() => h.store.importMedia({ sourcePaths: [folder], sourceType: "folder", target, storage }));
}

async function projectWithMedia(h: Harness): Promise<void> {
  await newProject(h);
  seedMedia(h.platform, "/media/songs", ["one.mp3"]);
  seedMedia(h.platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
  await importFolder(h, "/media/songs", "audio");
  await importFolder(h, "/media/photos", "visuals");
}

async function makeDirty(h: Harness): Promise<void> {
  await run(() => h.store.updateProjectName(`${h.store.project!.name} x`));
  expect(h.store.isDirty).toBe(true);
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("creating a project", () => {
  it("creates the folder and file, opens the project clean and records it as recent", async () => {
    const h = mountStore();
    await newProject(h);
    expect(h.store.filePath).toBe(PROJECT_FILE);
    expect(h.store.isDirty).toBe(false);
    expect(h.platform.fs.paths()).toContain(PROJECT_FILE);
    expect(h.store.recentProjects.map((r) => r.filePath)).toEqual([PROJECT_FILE]);
    expect(screen.queryByRole("dialog", { name: "Create project" })).toBeNull();
  });

  it("reuses an existing folder that holds no project file", async () => {
    const h = mountStore();
    h.platform.fs.seedFile("/home/u/Shows/beach-trip/notes.txt", "mine");
    await newProject(h);
    expect(h.store.filePath).toBe(PROJECT_FILE);
    expect(await h.platform.fs.readTextFile("/home/u/Shows/beach-trip/notes.txt")).toBe("mine");
  });

  it("keeps the dialog open with the collision message and leaves the open project alone", async () => {
    const h = mountStore();
    await newProject(h, "Other", "/home/u/Shows");
    h.platform.fs.seedFile(PROJECT_FILE, "{}");
    await createProjectThroughDialog(h, "Beach Trip", "/home/u/Shows");
    const dialog = screen.getByRole("dialog", { name: "Create project" });
    expect(within(dialog).getByRole("alert").textContent).toBe(
      "A folder already exists at /home/u/Shows/beach-trip. Choose a different name or location.",
    );
    expect(h.store.project?.name).toBe("Other");
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" })));
    expect(screen.queryByRole("dialog", { name: "Create project" })).toBeNull();
    expect(h.store.project?.name).toBe("Other");
  });

  it("removes the folder it made when writing the file fails", async () => {
    const h = mountStore();
    h.platform.fs.writeTextFile = async () => {
      throw new Error("disk full");
    };
    await createProjectThroughDialog(h, "Beach Trip", "/home/u/Shows");
    expect(within(screen.getByRole("dialog", { name: "Create project" })).getByRole("alert").textContent).toBe(
      "disk full",
    );
    expect(h.platform.fs.paths().some((p) => p.startsWith("/home/u/Shows/beach-trip"))).toBe(false);
    expect(h.store.project).toBeNull();
  });
});

describe("opening and saving", () => {
  it("round-trips a saved project through its file", async () => {
    const h = mountStore();
    await projectWithMedia(h);
    await run(() => h.store.updateTimelineSettings({ defaultPhotoDurationMs: 4500 }));
    await run(() => h.store.saveProject());
    expect(h.store.isDirty).toBe(false);
    const saved = h.store.project!;
    const onDisk = parseProjectFile(await h.platform.fs.readTextFile(PROJECT_FILE));
    expect(onDisk.ok && onDisk.project).toEqual(saved);

    await run(() => h.store.requestCloseProject());
    expect(h.store.project).toBeNull();
    await run(() => h.store.requestOpenProjectAtPath(PROJECT_FILE));
    expect(h.store.project).toEqual(saved);
    expect(h.store.isDirty).toBe(false);
  });

  it("reports a corrupt file and keeps the open project", async () => {
    const h = mountStore();
    await newProject(h);
    h.platform.fs.seedFile("/tmp/bad.slideshow.json", "{ not json");
    h.platform.script.openAnswers.push("/tmp/bad.slideshow.json");
    await run(() => h.store.requestOpenProject());
    expect(h.store.lastError).toEqual({
      kind: "corrupt_json",
      message: "The project file is not valid JSON. It may be corrupted or incomplete.",
    });
    expect(h.store.project?.name).toBe("Beach Trip");
  });

  it("marks library entries whose files are gone as missing", async () => {
    const h = mountStore();
    await projectWithMedia(h);
    await run(() => h.store.saveProject());
    await h.platform.fs.remove("/media/photos/b.jpg");
    await run(() => h.store.requestCloseProject());
    await run(() => h.store.requestOpenProjectAtPath(PROJECT_FILE));
    const status = Object.fromEntries(h.store.project!.library.map((a) => [a.path, a.status]));
    expect(status["/media/photos/b.jpg"]).toBe("missing");
    expect(status["/media/photos/a.jpg"]).toBe("ready");
  });

  it("forgets a recent project whose file is gone", async () => {
    const settings = createMemorySettingsStore({
      version: 1,
      recentProjects: [{ filePath: "/gone/x.slideshow.json", name: "Gone", lastOpenedAt: "2026-01-01T00:00:00.000Z" }],
    });
    const h = mountStore({ settings });
    await settle();
    expect(h.store.recentProjects).toHaveLength(1);
    await run(() => h.store.requestOpenProjectAtPath("/gone/x.slideshow.json"));
    expect(h.store.lastError?.kind).toBe("io_error");
    expect(h.store.recentProjects).toEqual([]);
    expect(h.store.project).toBeNull();
  });

  it("save as asks for a path named after the project and makes it the project's path", async () => {
    const h = mountStore();
    await newProject(h);
    h.platform.fs.seedDir("/elsewhere");
    h.platform.script.saveAnswers.push("/elsewhere/copy");
    await run(() => h.store.saveProjectAs());
    expect(at(h.platform.calls.save, 0).defaultPath).toBe("beach-trip.slideshow.json");
    expect(h.store.filePath).toBe("/elsewhere/copy.slideshow.json");
    expect(at(h.store.recentProjects, 0).filePath).toBe("/elsewhere/copy.slideshow.json");
  });

  it("keeps edits made while a save is being written", async () => {
    const h = mountStore();
    await newProject(h);
    await makeDirty(h);
    const gate = deferred();
    const write = h.platform.fs.writeTextFile;
    h.platform.fs.writeTextFile = async (path, text) => {
      await gate.promise;
      return write(path, text);
    };
    let saving!: Promise<void>;
    await act(async () => {
      saving = h.store.saveProject();
    });
    await run(() => h.store.updateProjectName("Renamed while saving"));
    gate.resolve();
    await run(() => saving);
    expect(h.store.project?.name).toBe("Renamed while saving");
    expect(h.store.isDirty).toBe(true);
    await run(() => h.store.saveProject());
    expect(h.store.isDirty).toBe(false);
    expect(await h.platform.fs.readTextFile(PROJECT_FILE)).toContain("Renamed while saving");
  });
});

describe("the guard", () => {
  type Intent = "new" | "open" | "close" | "quit";
  const request = (h: Harness, intent: Intent) => {
    switch (intent) {
      case "new":
        return h.store.requestCreateNewProject();
      case "open":
        return h.store.requestOpenProject();
      case "close":
        return h.store.requestCloseProject();
      case "quit":
        return h.store.requestCloseApp();
    }
  };
  /** Whether the guarded action ran. */
  const actionRan = (h: Harness, intent: Intent, destroyed: () => number) => {
    switch (intent) {
      case "new":
        return screen.queryByRole("dialog", { name: "Create project" }) !== null;
      case "open":
        return h.platform.calls.open.length > 0;
      case "close":
        return h.store.project === null;
      case "quit":
        return destroyed() > 0;
    }
  };

  async function setUp(state: "clean" | "dirty" | "draft" | "exporting") {
    const h = mountStore();
    let destroyed = 0;
    h.platform.window.destroy = async () => {
      destroyed += 1;
    };
    await newProject(h);
    h.platform.calls.open.length = 0;
    if (state === "dirty") await makeDirty(h);
    if (state === "draft") await run(() => h.store.registerPendingDraft(1));
    if (state === "exporting") await run(() => h.store.beginExport());
    return { h, destroyed: () => destroyed };
  }

  const intents: Intent[] = ["new", "open", "close", "quit"];

  it.each(intents)("%s runs at once on a clean project", async (intent) => {
    const { h, destroyed } = await setUp("clean");
    await run(() => request(h, intent));
    expect(screen.queryByRole("dialog", { name: "Unsaved changes" })).toBeNull();
    expect(actionRan(h, intent, destroyed)).toBe(true);
  });

  it.each(intents)("%s during an export shows only the export dialog", async (intent) => {
    const { h, destroyed } = await setUp("exporting");
    await makeDirty(h);
    await run(() => request(h, intent));
    const dialog = screen.getByRole("dialog", { name: "Export in progress" });
    expect(screen.queryByRole("dialog", { name: "Unsaved changes" })).toBeNull();
    expect(actionRan(h, intent, destroyed)).toBe(false);
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "OK" })));
    expect(screen.queryByRole("dialog", { name: "Export in progress" })).toBeNull();
  });

  const table: [Intent, "dirty" | "draft", "Cancel" | "Don't Save" | "Save", boolean][] = [];
  for (const intent of intents) {
    for (const state of ["dirty", "draft"] as const) {
      // A save cannot commit a text field still being edited, so with a draft open "Save" runs nothing.
      table.push(
        [intent, state, "Cancel", false],
        [intent, state, "Don't Save", true],
        [intent, state, "Save", state === "dirty"],
      );
    }
  }

  it.each(table)("%s with a %s project, answered %s, runs: %s", async (intent, state, answer, runs) => {
    const { h, destroyed } = await setUp(state);
    await run(() => request(h, intent));
    const dialog = screen.getByRole("dialog", { name: "Unsaved changes" });
    const question = intent === "quit" ? "before quitting?" : "before continuing?";
    expect(dialog.textContent).toContain(`Save changes to ${h.store.project!.name} ${question}`);
    expect(actionRan(h, intent, destroyed)).toBe(false);
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: answer })));
    expect(screen.queryByRole("dialog", { name: "Unsaved changes" })).toBeNull();
    expect(actionRan(h, intent, destroyed)).toBe(runs);
    if (answer === "Save" && state === "dirty") {
      expect(await h.platform.fs.readTextFile(PROJECT_FILE)).toContain(`"name": "Beach Trip x"`);
    }
  });

  it("Save on a project without a path asks for one; cancelling keeps the project open and dirty", async () => {
    const { controller, platform } = controllerWithProject({ filePath: null });
    controller.updateProjectName("Never saved");
    controller.requestCloseProject();
    expect(controller.getState().unsavedPrompt?.intent).toBe("closeProject");
    await controller.saveThenContinue();
    expect(platform.calls.save).toHaveLength(1);
    expect(controller.getState().unsavedPrompt).toBeNull();
    expect(controller.snapshot.project?.name).toBe("Never saved");
    expect(controller.snapshot.isDirty).toBe(true);
  });

  it("a recent project that cannot be opened keeps the open project", async () => {
    const h = mountStore();
    await newProject(h);
    await run(() => h.store.requestOpenProjectAtPath("/gone/x.slideshow.json"));
    expect(h.store.project?.name).toBe("Beach Trip");
    expect(h.store.lastError).toEqual({
      kind: "io_error",
      message: "No such file or directory: /gone/x.slideshow.json",
    });
  });

  it("a failed save keeps the action undone", async () => {
    const { h } = await setUp("dirty");
    h.platform.fs.writeTextFile = async () => {
      throw new Error("read-only");
    };
    await run(() => h.store.requestCloseProject());
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(h.store.project).not.toBeNull();
    expect(h.store.lastError).toEqual({ kind: "io_error", message: "read-only" });
  });

  it("a quit that was allowed lets one close request through", async () => {
    const { h } = await setUp("dirty");
    expect(h.store.shouldBlockAppClose()).toBe(true);
    await run(() => h.store.requestCloseApp());
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Don't Save" })));
    expect(h.store.consumeAppCloseAllowance()).toBe(true);
    expect(h.store.consumeAppCloseAllowance()).toBe(false);
  });
});

describe("autosave", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout", "Date"] });
  });

  it("saves once the project has stayed unchanged for 30 s", async () => {
    const h = mountStore();
    await newProject(h);
    await makeDirty(h);
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_PERIOD_MS - 1000));
    await run(() => h.store.updateProjectName("Second edit"));
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_PERIOD_MS - 1000));
    expect(h.store.isDirty).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await settle();
    expect(h.store.isDirty).toBe(false);
    expect(await h.platform.fs.readTextFile(PROJECT_FILE)).toContain("Second edit");
  });

  it("retries 30 s after a failed autosave", async () => {
    const h = mountStore();
    await newProject(h);
    await makeDirty(h);
    const write = h.platform.fs.writeTextFile;
    h.platform.fs.writeTextFile = async () => {
      throw new Error("busy");
    };
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_PERIOD_MS));
    await settle();
    expect(h.store.lastError?.message).toBe("busy");
    expect(h.store.isDirty).toBe(true);
    h.platform.fs.writeTextFile = write;
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_PERIOD_MS));
    await settle();
    expect(h.store.isDirty).toBe(false);
  });

  it("a late autosave of one project never replaces the project opened after it", async () => {
    const h = mountStore();
    await newProject(h, "Second", "/home/u/Shows");
    const secondFile = h.store.filePath!;
    await newProject(h);
    await makeDirty(h);
    const gate = deferred();
    const write = h.platform.fs.writeTextFile;
    h.platform.fs.writeTextFile = async (path, text) => {
      await gate.promise;
      return write(path, text);
    };
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_PERIOD_MS));
    // The autosave is being written; the user switches projects without saving.
    await run(() => h.store.requestOpenProjectAtPath(secondFile));
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Don't Save" })));
    h.platform.fs.writeTextFile = write;
    expect(h.store.project?.name).toBe("Second");
    gate.resolve();
    await settle();
    expect(h.store.project?.name).toBe("Second");
    expect(h.store.filePath).toBe(secondFile);
  });
});

describe("media import", () => {
  it("goes through its phases with overall and step counters", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["b.jpg", "a.jpg", "notes.txt", "clip.mov"]);
    const states = recordImportStates(controller);
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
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
    await controller.importMedia({
      sourcePaths: ["/media/p1"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    expect(states.map((s) => s.phase)).toContain("generating");
    states = recordImportStates(controller);
    await controller.importMedia({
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
    await controller.importMedia({ sourcePaths: [song], sourceType: "files", target: "audio", storage: "in_place" });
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
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "project_copy",
    });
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
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    const project = controller.snapshot.project!;
    expect(project.library.map((a) => a.status)).toEqual(["ready", "probe_failed"]);
    expect(project.timeline.imageClips).toHaveLength(1);
    expect(controller.snapshot.lastError).toBeNull();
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
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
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
    const importing = controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    await until(() => controller.snapshot.mediaImport.phase === "probing");
    controller.updateProjectName("Renamed during import");
    const asset = at(controller.snapshot.project!.library, 0);
    controller.updateImageAssetTags(asset.id, ["sea"]);
    gate.resolve();
    await importing;
    const project = controller.snapshot.project!;
    expect(project.name).toBe("Renamed during import");
    expect(at(project.library, 0).tags).toEqual(["sea"]);
    expect(at(project.library, 0).probe?.width).toBe(4000);
    expect(project.timeline.imageClips).toHaveLength(2);
  });
});

describe("edits", () => {
  it("refuses timeline edits without a project", () => {
    const { controller } = controllerWithProject();
    controller.requestCloseProject();
    expect(controller.applyTimelineOp({ type: "reorder_clip", clipId: "x", toIndex: 0 })).toEqual({
      ok: false,
      reason: "No project loaded",
    });
  });

  it("trims names and ignores blank or unchanged ones", () => {
    const { controller } = controllerWithProject();
    controller.updateProjectName("  Summer  ");
    expect(controller.snapshot.project!.name).toBe("Summer");
    controller.dismissError();
    const dirtyBefore = controller.snapshot;
    controller.updateProjectName("   ");
    controller.updateProjectName("Summer");
    expect(controller.snapshot).toBe(dirtyBefore);
  });

  it("normalises tags, ignores a repeat, and refuses a tag the project file cannot hold", async () => {
    const { controller, platform, toasts } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg"]);
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    const id = at(controller.snapshot.project!.library, 0).id;
    expect(controller.updateImageAssetTags(id, ["Beach", "beach ", "", "Sun"])).toEqual({ ok: true });
    expect(at(controller.snapshot.project!.library, 0).tags).toEqual(["Beach", "Sun"]);
    const after = controller.snapshot;
    controller.updateImageAssetTags(id, ["Beach", "Sun"]);
    expect(controller.snapshot).toBe(after);

    const result = controller.updateImageAssetTags(id, ["Beach", "x".repeat(65)]);
    expect(result.ok).toBe(false);
    expect(!result.ok && result.reason).toMatch(/at most 64 characters/);
    expect(toasts.at(-1)?.kind).toBe("warning");
    expect(at(controller.snapshot.project!.library, 0).tags).toEqual(["Beach", "Sun"]);
    await controller.saveProject();
    expect(controller.snapshot.lastError).toBeNull();
  });

  it("records undo steps for timeline edits and master volume, and clears them on a tag edit with a toast", async () => {
    const { controller, platform, toasts } = controllerWithProject();
    controller.updateTimelineSettings({ visualLayoutMode: "fixed_duration" });
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    const clips = controller.snapshot.project!.timeline.imageClips;
    const result = controller.applyTimelineOp({ type: "reorder_clip", clipId: at(clips, 0).id, toIndex: 2 });
    expect(result).toMatchObject({ ok: true });
    controller.applyMasterVolumeChange(0.5);
    controller.applyMasterVolumeChange(0.5);
    expect(controller.getState().history.past).toHaveLength(2);
    controller.undo();
    expect(controller.snapshot.project!.timelineSettings.masterVolume).toBe(1);
    controller.undo();
    expect(controller.snapshot.project!.timeline.imageClips.map((c) => c.id)).toEqual(clips.map((c) => c.id));
    controller.redo();
    expect(at(controller.snapshot.project!.timeline.imageClips, 2).id).toBe(at(clips, 0).id);

    controller.updateImageAssetTags(at(controller.snapshot.project!.library, 0).id, ["x"]);
    expect(controller.getState().history.past).toHaveLength(0);
    expect(toasts.at(-1)).toEqual({
      kind: "info",
      message: "Undo history was cleared because tag changes cannot be undone.",
    });
  });

  it("an edit that changes nothing adds no undo step and leaves a saved project clean", async () => {
    const h = mountStore();
    await projectWithMedia(h);
    await run(() => h.store.saveProject());
    const before = h.store.project!;
    const clip = before.timeline.imageClips[1]!;
    const song = before.timeline.songClips[0]!;
    // Inspector saves that keep what the clips had.
    const unchanged = [
      { type: "set_transition", clipId: clip.id, transitionOut: clip.transitionOut ?? { type: "cut", durationMs: 0 } },
      { type: "set_transition", clipId: song.id, transitionOut: song.transitionOut ?? { type: "cut", durationMs: 0 } },
    ] as const;
    for (const op of unchanged) {
      let result: unknown;
      await run(() => {
        result = h.store.applyTimelineOp(op);
      });
      expect(result).toMatchObject({ ok: true });
    }
    expect(h.store.isDirty).toBe(false);
    expect(h.store.canUndo).toBe(false);
    expect(h.store.project).toBe(before);

    await run(() =>
      h.store.applyTimelineOp({ type: "set_clip_duration", clipId: clip.id, durationMs: clip.durationMs + 500 }),
    );
    expect(h.store.isDirty).toBe(true);
    expect(h.store.canUndo).toBe(true);
  });

  it("two edits sent in one event each see the one before", async () => {
    const { controller, platform } = controllerWithProject();
    controller.updateTimelineSettings({ visualLayoutMode: "fixed_duration" });
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    const clips = controller.snapshot.project!.timeline.imageClips;
    const first = at(clips, 0);
    const second = at(clips, 1);
    expect(
      controller.applyTimelineOp({
        type: "set_transition",
        clipId: first.id,
        transitionOut: { type: "cut", durationMs: 0 },
      }),
    ).toMatchObject({ ok: true });
    expect(
      controller.applyTimelineOp({
        type: "set_transition",
        clipId: second.id,
        transitionOut: { type: "cut", durationMs: 0 },
      }),
    ).toMatchObject({ ok: true });
    const after = controller.snapshot.project!.timeline.imageClips;
    const a = at(after, 0);
    const b = at(after, 1);
    expect(a.transitionOut?.type).toBe("cut");
    expect(b.transitionOut?.type).toBe("cut");
  });
});

describe("removal from the media tabs", () => {
  async function copiedPhotoSplitInTwo() {
    const { controller, platform, toasts } = controllerWithProject();
    controller.updateTimelineSettings({ visualLayoutMode: "fixed_duration" });
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg"]);
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "project_copy",
    });
    const project = controller.snapshot.project!;
    const clip = at(project.timeline.imageClips, 0);
    const split = controller.applyTimelineOp({
      type: "split_clip",
      clipId: clip.id,
      splitAtMs: 2000,
    });
    expect(split.ok).toBe(true);
    const halves = controller.snapshot.project!.timeline.imageClips.filter((c) => c.assetId === clip.assetId);
    expect(halves).toHaveLength(2);
    const asset = project.library.find((a) => a.id === clip.assetId)!;
    return { controller, platform, toasts, halves, asset };
  }

  it("keeps the copied file while the other half of a split clip still uses it", async () => {
    const { controller, platform, halves, asset } = await copiedPhotoSplitInTwo();
    expect(asset.path).toBe("/p/test/visuals/a.jpg");
    const first = await controller.removeMediaClipFromTabs(at(halves, 0).id, true, true);
    expect(first.ok).toBe(true);
    expect(await platform.fs.exists(asset.path)).toBe(true);
    expect(controller.snapshot.project!.library.some((a) => a.id === asset.id)).toBe(true);

    const second = await controller.removeMediaClipFromTabs(at(halves, 1).id, true, true);
    expect(second.ok).toBe(true);
    expect(await platform.fs.exists(asset.path)).toBe(false);
    expect(controller.snapshot.project!.library.some((a) => a.id === asset.id)).toBe(false);
  });

  it("never deletes a file referenced in place, and reports an unknown clip", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg"]);
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    const clip = at(controller.snapshot.project!.timeline.imageClips, 0);
    await controller.removeMediaClipFromTabs(clip.id, true, true);
    expect(await platform.fs.exists("/media/photos/a.jpg")).toBe(true);
    expect(await controller.removeMediaClipFromTabs("nope", true)).toEqual({ ok: false, reason: "Clip not found" });
  });

  it("drops entries that no clip uses, failed probes included", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg", "broken.jpg"]);
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "in_place",
    });
    expect(controller.snapshot.project!.library).toHaveLength(3);
    const clip = at(controller.snapshot.project!.timeline.imageClips, 0);
    await controller.removeMediaClipFromTabs(clip.id, true);
    expect(controller.snapshot.project!.library.map((a) => a.path)).toEqual(["/media/photos/b.jpg"]);
  });
});

describe("deleting a project from disk", () => {
  it("removes only the project file and its copied media, and a folder only once it is empty", async () => {
    const { controller, platform, toasts } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg"]);
    await controller.importMedia({
      sourcePaths: ["/media/photos"],
      sourceType: "folder",
      target: "visuals",
      storage: "project_copy",
    });
    await controller.saveProject();
    platform.fs.seedFile("/p/test/visuals/mine.jpg", "the user's own");
    platform.fs.seedFile("/p/test/notes.txt", "the user's own");

    expect(await controller.deleteProjectFromDisk("/p/test/test.slideshow.json")).toBe(true);
    expect(platform.fs.paths().filter((p) => p.startsWith("/p/"))).toEqual([
      "/p/test",
      "/p/test/notes.txt",
      "/p/test/visuals",
      "/p/test/visuals/mine.jpg",
    ]);
    expect(toasts.at(-1)).toEqual({ kind: "info", message: "Project deleted from disk." });
  });

  it("removes the whole project folder when nothing else is in it", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/songs", ["s.mp3"]);
    await controller.importMedia({
      sourcePaths: ["/media/songs"],
      sourceType: "folder",
      target: "audio",
      storage: "project_copy",
    });
    await controller.saveProject();
    expect(await controller.deleteProjectFromDisk("/p/test/test.slideshow.json")).toBe(true);
    expect(platform.fs.paths().filter((p) => p.startsWith("/p"))).toEqual(["/p"]);
  });

  it("shows a failure as a toast", async () => {
    const { controller, platform, toasts } = controllerWithProject();
    platform.fs.remove = async () => {
      throw new Error("permission denied");
    };
    expect(await controller.deleteProjectFromDisk("/p/test/test.slideshow.json")).toBe(false);
    expect(toasts.at(-1)).toEqual({ kind: "error", message: "Delete failed: permission denied" });
  });
});

describe("thumbnail caches", () => {
  it("are cleared on mount and whenever the library or the timeline changes, not on other edits", async () => {
    let clears = 0;
    const h = mountStore({ deps: { clearThumbnailCaches: () => (clears += 1) } });
    await settle();
    expect(clears).toBe(1);
    await newProject(h);
    const afterCreate = clears;
    await run(() => h.store.updateExportSettings({ fps: 30 }));
    await run(() => h.store.updateProjectName("Renamed"));
    expect(clears).toBe(afterCreate);
    seedMedia(h.platform, "/media/photos", ["a.jpg"]);
    await importFolder(h, "/media/photos", "visuals");
    expect(clears).toBeGreaterThan(afterCreate);
  });
});
