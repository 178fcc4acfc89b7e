// The project's file: creating, opening, saving by hand and by the autosaver, recent projects, deleting.
import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { parseProjectFile } from "../../project";
import { createMemorySettingsStore } from "../../settings";
import { AUTOSAVE_PERIOD_MS } from "./autosaver";
import {
  controllerWithProject,
  createProjectThroughDialog,
  defaultProbeReply,
  installProbeCommands,
  mountStore,
  run,
  seedMedia,
  settle,
  importFolderWith,
  setUpWholeStoreTests,
} from "../testing/storeHarness";
import { PROJECT_FILE, deferred, makeDirty, newProject, projectWithMedia } from "../testing/storeScenarios";
import { at } from "../../utils/at";
import { sourceDimensions } from "../../framing";

setUpWholeStoreTests();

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

  it("closes the form as the project opens, before the recent list is written", async () => {
    const memory = createMemorySettingsStore();
    const gate = deferred();
    const settings = {
      loadSettings: () => memory.loadSettings(),
      saveSettings: async (next: Parameters<typeof memory.saveSettings>[0]) => {
        await gate.promise;
        return memory.saveSettings(next);
      },
    };
    const h = mountStore({ settings });
    await createProjectThroughDialog(h, "Beach Trip", "/home/u/Shows");
    expect(h.store.filePath).toBe(PROJECT_FILE);
    expect(screen.queryByRole("dialog", { name: "Create project" })).toBeNull();
    expect(h.store.recentProjects).toEqual([]);
    gate.resolve();
    await settle();
    expect(h.store.recentProjects.map((r) => r.filePath)).toEqual([PROJECT_FILE]);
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

  it("opens a project one of whose media paths may not be looked at, marking that entry missing", async () => {
    const h = mountStore();
    await projectWithMedia(h);
    await run(() => h.store.saveProject());
    await run(() => h.store.requestCloseProject());
    const exists = h.platform.fs.exists.bind(h.platform.fs);
    vi.spyOn(h.platform.fs, "exists").mockImplementation(async (path) => {
      if (path === "/media/photos/b.jpg") throw new Error(`Not allowed to look for ${path}: choose it first`);
      return exists(path);
    });
    await run(() => h.store.requestOpenProjectAtPath(PROJECT_FILE));
    expect(h.store.filePath).toBe(PROJECT_FILE);
    const status = Object.fromEntries(h.store.project!.library.map((a) => [a.path, a.status]));
    expect(status["/media/photos/b.jpg"]).toBe("missing");
    expect(status["/media/photos/a.jpg"]).toBe("ready");
  });

  // A project saved before the probe read orientations: its picture probes
  // have no such field, and a phone's portrait is stored as landscape rows.
  async function savedByThePreviousVersion(h: ReturnType<typeof mountStore>): Promise<void> {
    await projectWithMedia(h);
    await run(() => h.store.saveProject());
    await run(() => h.store.requestCloseProject());
    const file = JSON.parse(await h.platform.fs.readTextFile(PROJECT_FILE)) as {
      library: { probe?: Record<string, unknown> }[];
    };
    for (const asset of file.library) delete asset.probe?.orientation;
    h.platform.fs.seedFile(PROJECT_FILE, JSON.stringify(file));
  }

  it("probes older pictures again on open, so an orientation-6 photo opens upright and the project changed", async () => {
    const h = mountStore();
    await savedByThePreviousVersion(h);
    const probed: string[][] = [];
    installProbeCommands(h.platform, {
      reply: (path, kind) => {
        const reply = defaultProbeReply(path, kind) as { data: Record<string, unknown> };
        return path.endsWith("/a.jpg") ? { ...reply, data: { ...reply.data, orientation: 6 } } : reply;
      },
    });
    const batch = h.platform.script.commandHandlers.probe_media_batch!;
    h.platform.script.commandHandlers.probe_media_batch = (args) => {
      probed.push(((args?.items ?? []) as { path: string }[]).map((item) => item.path));
      return batch(args);
    };
    await run(() => h.store.requestOpenProjectAtPath(PROJECT_FILE));
    await settle();
    // One batch, of the pictures only.
    expect(probed).toEqual([["/media/photos/a.jpg", "/media/photos/b.jpg", "/media/photos/c.jpg"]]);
    const photo = h.store.project!.library.find((asset) => asset.path === "/media/photos/a.jpg")!;
    expect(photo.probe?.orientation).toBe(6);
    expect(sourceDimensions(photo)).toEqual({ width: 3000, height: 4000 });
    expect(h.store.isDirty).toBe(true);
    expect(h.store.mediaImport.phase).toBe("idle");
  });

  it("leaves an older project unchanged when none of its pictures turns", async () => {
    const h = mountStore();
    await savedByThePreviousVersion(h);
    await run(() => h.store.requestOpenProjectAtPath(PROJECT_FILE));
    await settle();
    expect(h.store.project!.library.filter((a) => a.kind === "image").map((a) => a.probe?.orientation)).toEqual([
      1, 1, 1,
    ]);
    expect(h.store.isDirty).toBe(false);
    // Opened again: nothing left to probe.
    await run(() => h.store.saveProject());
    await run(() => h.store.requestCloseProject());
    let batches = 0;
    const batch = h.platform.script.commandHandlers.probe_media_batch!;
    h.platform.script.commandHandlers.probe_media_batch = (args) => {
      batches += 1;
      return batch(args);
    };
    await run(() => h.store.requestOpenProjectAtPath(PROJECT_FILE));
    await settle();
    expect(batches).toBe(0);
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

describe("deleting a project from disk", () => {
  it("removes only the project file and its copied media, and a folder only once it is empty", async () => {
    const { controller, platform, toasts } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg"]);
    await importFolderWith(controller, "/media/photos", { storage: "project_copy" });
    await controller.files.saveProject();
    platform.fs.seedFile("/p/test/visuals/mine.jpg", "the user's own");
    platform.fs.seedFile("/p/test/notes.txt", "the user's own");

    expect(await controller.files.deleteProjectFromDisk("/p/test/test.slideshow.json")).toBe(true);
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
    await importFolderWith(controller, "/media/songs", { target: "audio", storage: "project_copy" });
    await controller.files.saveProject();
    expect(await controller.files.deleteProjectFromDisk("/p/test/test.slideshow.json")).toBe(true);
    expect(platform.fs.paths().filter((p) => p.startsWith("/p"))).toEqual(["/p"]);
  });

  it("shows a failure as a toast", async () => {
    const { controller, platform, toasts } = controllerWithProject();
    platform.fs.remove = async () => {
      throw new Error("permission denied");
    };
    expect(await controller.files.deleteProjectFromDisk("/p/test/test.slideshow.json")).toBe(false);
    expect(toasts.at(-1)).toEqual({ kind: "error", message: "Delete failed: permission denied" });
  });
});
