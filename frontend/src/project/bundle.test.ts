// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setPlatform } from "../platform";
import { createFakePlatform, type FakePlatform } from "../platform/fake";
import { fixedClock } from "../test/fixtures";
import {
  createProjectOnDisk,
  ensureProjectFileExtension,
  isInsideProjectMediaFolders,
  isProjectBundleFile,
  projectBundleLayout,
  projectCreationPaths,
  projectDeletionTarget,
  revealProjectFolder,
  unsavedChangesPrompt,
} from "./bundle";
import { parseProjectFile } from "./file";
import { createPlatformRevealClient, createProjectFileIO, createProjectFsClient } from "./platformIO";

const ID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
const options = { clock: fixedClock(), newId: () => ID };

let platform: FakePlatform;
beforeEach(() => {
  platform = createFakePlatform();
  setPlatform(platform);
});
afterEach(() => setPlatform(null));

describe("creating a project on disk", () => {
  const create = (name: string, location: string) =>
    createProjectOnDisk(name, location, createProjectFileIO(), createProjectFsClient(), options);

  it("writes the slug's file into a new folder", async () => {
    platform.fs.seedDir("/home/me/Shows");
    const result = await create("  My Show ", " /home/me/Shows/ ");
    expect(result).toMatchObject({ ok: true, filePath: "/home/me/Shows/my-show/my-show.slideshow.json" });
    const text = await platform.fs.readTextFile("/home/me/Shows/my-show/my-show.slideshow.json");
    const read = parseProjectFile(text);
    expect(read.ok && read.project.name).toBe("My Show");
  });

  it("reuses an existing empty folder and refuses one that holds the file", async () => {
    platform.fs.seedDir("/shows/my-show");
    expect((await create("My Show", "/shows")).ok).toBe(true);
    expect(await create("My Show", "/shows")).toEqual({
      ok: false,
      error: {
        kind: "collision",
        message: "A folder already exists at /shows/my-show. Choose a different name or location.",
      },
    });
  });

  it.each([
    ["   ", "/shows", "Project name is required."],
    ["Show", "  ", "Project location is required."],
  ])("refuses name %j at %j", async (name, location, message) => {
    expect(await create(name, location)).toEqual({ ok: false, error: { kind: "io_error", message } });
  });

  it("removes the folder it made when writing fails", async () => {
    platform.fs.writeTextFile = async () => {
      throw new Error("disk full");
    };
    expect(await create("Show", "/shows")).toEqual({ ok: false, error: { kind: "io_error", message: "disk full" } });
    expect(await platform.fs.exists("/shows/show")).toBe(false);
    expect(await platform.fs.exists("/shows")).toBe(true);
  });

  it("keeps a folder that it did not make, and falls back for an empty failure text", async () => {
    platform.fs.seedDir("/shows/show");
    platform.fs.writeTextFile = async () => {
      throw new Error("");
    };
    expect(await create("Show", "/shows")).toEqual({
      ok: false,
      error: { kind: "io_error", message: "Unable to create the project folder." },
    });
    expect(await platform.fs.exists("/shows/show")).toBe(true);
  });
});

describe("paths of a project", () => {
  it("joins with the separator of this system", () => {
    expect(projectCreationPaths("/a/", "Été")).toEqual({
      slug: "ete",
      projectDir: "/a/ete",
      filePath: "/a/ete/ete.slideshow.json",
    });
    expect(projectBundleLayout("/a/b/b.slideshow.json")).toEqual({
      projectRoot: "/a/b",
      visualsDir: "/a/b/visuals",
      audioDir: "/a/b/audio",
    });
    expect(projectBundleLayout("/x.slideshow.json").projectRoot).toBe("/x.slideshow.json");
    expect(projectBundleLayout("x.slideshow.json").projectRoot).toBe("x.slideshow.json");
  });

  it.each([
    ["show.SLIDESHOW.JSON", "show.SLIDESHOW.JSON"],
    ["show", "show.slideshow.json"],
    ["/p/show.json", "/p/show.json.slideshow.json"],
  ])("ensureProjectFileExtension(%j) = %j", (path, expected) => {
    expect(ensureProjectFileExtension(path)).toBe(expected);
  });

  it.each([
    ["/p/show/visuals/a.jpg", true],
    ["/p/show/audio/song.mp3", true],
    // Names are case-sensitive here: these folders are the user's, not the project's.
    ["/p/show/AUDIO/song.mp3", false],
    ["/p/show/Visuals/keep.jpg", false],
    ["/p/show/visuals", false],
    ["/p/show/visualsx/a.jpg", false],
    ["/p/show/visuals/../../other/a.jpg", false],
    ["/p/show/visuals/./sub/../a.jpg", true],
    ["/p/elsewhere/../show/audio/s.mp3", true],
    ["/p/show/other/a.jpg", false],
    // "\\" is part of a file name here: this file lies in the project folder itself.
    ["/p/show/visuals\\a.jpg", false],
  ])("isInsideProjectMediaFolders(%j) = %j", (path, expected) => {
    expect(isInsideProjectMediaFolders(path, "/p/show/show.slideshow.json")).toBe(expected);
  });

  it("tells a project folder's own file from a loose one", () => {
    expect(isProjectBundleFile("/a/b/b.slideshow.json")).toBe(true);
    expect(isProjectBundleFile("/a/b/c.slideshow.json")).toBe(false);
    expect(isProjectBundleFile("/a/b/b.SLIDESHOW.json")).toBe(false);
    expect(projectDeletionTarget("/a/b/b.slideshow.json")).toEqual({ kind: "bundle", path: "/a/b" });
    expect(projectDeletionTarget("/a/b/c.slideshow.json")).toEqual({ kind: "file", path: "/a/b/c.slideshow.json" });
  });
});

describe("revealing", () => {
  it("reports reveal failures with their text or a fallback", async () => {
    expect(await revealProjectFolder("/a", { revealPath: async () => Promise.reject(new Error("")) })).toEqual({
      ok: false,
      message: "Unable to reveal the project in the file manager.",
    });
    expect(await revealProjectFolder("/a/b", createPlatformRevealClient())).toEqual({ ok: true });
    expect(platform.calls.revealed).toEqual(["/a/b"]);
  });
});

describe("project file dialogs", () => {
  it("asks with the project filter and completes the extension", async () => {
    platform.script.saveAnswers.push("/out/trip", null);
    platform.script.openAnswers.push("/in/x.slideshow.json");
    const io = createProjectFileIO();
    expect(await io.pickSavePath("trip")).toBe("/out/trip.slideshow.json");
    expect(await io.pickSavePath("trip")).toBeNull();
    expect(await io.pickOpenPath()).toBe("/in/x.slideshow.json");
    expect(await io.pickOpenPath()).toBeNull();
    expect(platform.calls.save[0]).toEqual({
      defaultPath: "trip.slideshow.json",
      filters: [{ name: "Tessavolta Project", extensions: ["slideshow.json"] }],
    });
    expect(platform.calls.open[0]).toMatchObject({
      multiple: false,
      filters: [{ name: "Tessavolta Project", extensions: ["slideshow.json"] }],
    });
  });
});

describe("unsaved changes prompt", () => {
  it.each([
    ["quit" as const, null, "Save changes before quitting?"],
    ["quit" as const, "Trip", "Save changes to Trip before quitting?"],
    ["open" as const, null, "Save changes before continuing?"],
    ["closeProject" as const, "Trip", "Save changes to Trip before continuing?"],
  ])("%s with %j", (intent, name, text) => {
    expect(unsavedChangesPrompt(intent, name)).toBe(text);
  });
});
