import { describe, expect, it, vi } from "vitest";
import { createFakePlatform } from "../platform/fake";
import type { MediaAsset, Project } from "../project/types";
import { copyFilesIntoFolder, insertBeforeExtension, uniqueDestinationPath } from "./copyFiles";
import {
  collectLibraryNotices,
  libraryNoticeSeverity,
  libraryNoticesKey,
  missingMediaMessage,
  probeFailedMessage,
  refreshAssetPresence,
} from "./libraryHealth";
import {
  addScannedSongs,
  addScannedVisuals,
  appendSongAssets,
  appendVisualAssets,
  carryOverTags,
} from "./libraryMerge";
import {
  assetFingerprint,
  classifySongFiles,
  classifyVisualFiles,
  createMediaAsset,
  scanVisualsFolder,
} from "./mediaAssets";
import { createMediaIoClient, type MediaFileStat } from "./mediaIo";
import { dialogExtensionsFor, fileExtensionOf, songKindOf, visualKindOf } from "./mediaKinds";
import { at } from "../utils/at";
import { applyProbeResult } from "../native/reprobe";

const mtime = new Date(Date.UTC(2026, 0, 2));

function counter() {
  let n = 0;
  return () => `id-${++n}`;
}

function stat(name: string, folder = "/m"): MediaFileStat {
  return { name, path: `${folder}/${name}`, sizeBytes: 10, mtimeMs: 5 };
}

function asset(path: string, kind: MediaAsset["kind"], extra: Partial<MediaAsset> = {}): MediaAsset {
  return {
    id: path + kind,
    kind,
    path,
    fingerprint: `${path}|10|5`,
    status: "ready",
    tags: [],
    storage: "in_place",
    ...extra,
  };
}

function projectWith(library: MediaAsset[], roots: Partial<Project["mediaRoots"]> = {}): Project {
  return { mediaRoots: { imagesDir: null, songsDir: null, ...roots }, library } as Project;
}

describe("media kinds by extension", () => {
  it.each([
    ["Clip.MP4", "song", "video"],
    ["song.mp3", "song", null],
    ["voice.M4A", "song", null],
    ["a.wav", "song", null],
    ["photo.JPEG", null, "image"],
    ["pic.png", null, "image"],
    ["film.mov", null, "video"],
    ["film.ogg", null, "video"],
    ["notes.txt", null, null],
    ["README", null, null],
    ["ends.", null, null],
    ["archive.jpg.zip", null, null],
  ])("%s is %s on the audio track and %s on the visual track", (name, song, visual) => {
    expect(songKindOf(name)).toBe(song);
    expect(visualKindOf(name)).toBe(visual);
  });

  it("reads the extension from the last dot", () => {
    expect(fileExtensionOf("a.b.JPG")).toBe(".jpg");
    expect(fileExtensionOf("none")).toBeNull();
  });

  it("offers the dialog lists without dots", () => {
    expect(dialogExtensionsFor("audio")).toEqual(["mp4", "mp3", "m4a", "wav"]);
    expect(dialogExtensionsFor("visuals")).toEqual(["jpg", "jpeg", "png", "webm", "mkv", "ogv", "ogg", "mp4", "mov"]);
  });
});

describe("MediaIoClient", () => {
  it("lists top-level regular files and links to them, with progress, skipping dot files and folders", async () => {
    const platform = createFakePlatform({ now: () => mtime });
    platform.fs.seedFile("/m/b.jpg", "bb");
    platform.fs.seedFile("/m/.hidden.jpg");
    platform.fs.seedFile("/m/sub/inner.jpg");
    platform.fs.seedFile("/elsewhere/pic.jpg");
    platform.fs.seedSymlink("/m/link.jpg", "/elsewhere/pic.jpg");
    platform.fs.seedFile("/m/a.mp3", "aaa");
    const progress = vi.fn();
    const files = await createMediaIoClient(platform).listTopLevelFiles("/m", progress);
    expect(files.map((f) => f.name).sort()).toEqual(["a.mp3", "b.jpg", "link.jpg"]);
    const b = files.find((f) => f.name === "b.jpg")!;
    expect(b).toEqual({ name: "b.jpg", path: "/m/b.jpg", sizeBytes: 2, mtimeMs: mtime.getTime() });
    expect(progress.mock.calls.map(([done, total]) => [done, total])).toEqual([
      [1, 3],
      [2, 3],
      [3, 3],
    ]);
  });

  it("leaves out and names each entry whose status cannot be read, and lists the rest", async () => {
    const platform = createFakePlatform({ now: () => mtime });
    platform.fs.seedFile("/m/plain.jpg", "p");
    platform.fs.seedFile("/m/caf\uFFFD.jpg", "c");
    platform.fs.seedFile("/outside/x.jpg");
    platform.fs.seedSymlink("/m/away.jpg", "/outside/x.jpg");
    const stat = platform.fs.stat.bind(platform.fs);
    vi.spyOn(platform.fs, "stat").mockImplementation(async (path) => {
      if (path === "/m/caf\uFFFD.jpg") throw new Error(`Cannot read the status of ${path}: No such file or directory`);
      if (path === "/m/away.jpg") throw new Error(`Not allowed to look for ${path}: choose it first`);
      return stat(path);
    });
    const skipped = vi.fn();
    const files = await createMediaIoClient(platform).listTopLevelFiles("/m", undefined, skipped);
    expect(files.map((f) => f.name)).toEqual(["plain.jpg"]);
    expect(skipped.mock.calls.map(([path]) => path).sort()).toEqual(["/m/away.jpg", "/m/caf\uFFFD.jpg"]);
    expect(skipped.mock.calls.every(([, reason]) => typeof reason === "string" && reason !== "")).toBe(true);
    // A link the host refuses to follow is named in the plain words of every refusal.
    expect(Object.fromEntries(skipped.mock.calls)["/m/away.jpg"]).toBe(
      "outside the folders the app may read: choose it with Add files",
    );
  });

  it("turns the dialogs' answers into paths", async () => {
    const platform = createFakePlatform();
    platform.script.openAnswers.push("/m", "/m/a.jpg", ["/m/a.jpg", "/m/b.jpg"], null);
    const io = createMediaIoClient(platform);
    expect(await io.pickFolder()).toBe("/m");
    expect(await io.pickFiles(["jpg"])).toEqual(["/m/a.jpg"]);
    expect(await io.pickFiles(["jpg"])).toEqual(["/m/a.jpg", "/m/b.jpg"]);
    expect(await io.pickFiles(["jpg"])).toBeNull();
    expect(platform.calls.open[0]).toMatchObject({ directory: true });
    expect(platform.calls.open[1]).toMatchObject({
      multiple: true,
      filters: [{ name: "Media files", extensions: ["jpg"] }],
    });
  });

  it("reports a file without modification time with none", async () => {
    const platform = createFakePlatform();
    platform.fs.seedFile("/m/a.jpg", "x");
    const original = platform.fs.stat;
    platform.fs.stat = async (p) => ({ ...(await original(p)), mtime: null });
    const s = await createMediaIoClient(platform).statPath("/m/a.jpg");
    expect(s.mtimeMs).toBeNull();
    expect(assetFingerprint(s)).toBe("/m/a.jpg|1|0");
  });
});

describe("classification", () => {
  it("sorts by name, keeping the listed order of names equal ignoring case", () => {
    const files = [stat("b.jpg"), stat("A.jpg"), stat("a.jpg"), stat("notes.txt")];
    expect(classifyVisualFiles(files, counter()).map((a) => a.path)).toEqual(["/m/A.jpg", "/m/a.jpg", "/m/b.jpg"]);
  });

  it("makes ready in-place entries with fingerprints", () => {
    const [song] = classifySongFiles([stat("Clip.MP4")], counter());
    expect(song).toEqual({
      id: "id-1",
      kind: "song",
      path: "/m/Clip.MP4",
      fingerprint: "/m/Clip.MP4|10|5",
      status: "ready",
      tags: [],
      storage: "in_place",
    });
    expect(at(classifyVisualFiles([stat("Clip.MP4")]), 0).kind).toBe("video");
    expect(createMediaAsset(stat("x.png"), "image").id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("scans a folder's top-level files", async () => {
    const platform = createFakePlatform();
    platform.fs.seedFile("/m/two.png");
    platform.fs.seedFile("/m/one.webm");
    platform.fs.seedFile("/m/song.mp3");
    const assets = await scanVisualsFolder(createMediaIoClient(platform), "/m");
    expect(assets.map((a) => [a.kind, a.path])).toEqual([
      ["video", "/m/one.webm"],
      ["image", "/m/two.png"],
    ]);
  });
});

describe("copying into the project folder", () => {
  it.each([
    ["beach.jpg", " (2)", "beach (2).jpg"],
    ["README", " (2)", "README (2)"],
    [".profile", " (2)", ".profile (2)"],
    ["a.tar.gz", "-7", "a.tar-7.gz"],
  ])("inserts into %s", (name, suffix, expected) => {
    expect(insertBeforeExtension(name, suffix)).toBe(expected);
  });

  it("picks the first free numbered name", async () => {
    const platform = createFakePlatform();
    platform.fs.seedFile("/p/visuals/beach.jpg");
    platform.fs.seedFile("/p/visuals/beach (2).jpg");
    expect(await uniqueDestinationPath(platform.fs, "/p/visuals", "beach.jpg")).toBe("/p/visuals/beach (3).jpg");
  });

  it("never gives a taken path, even past the numbered names", async () => {
    const platform = createFakePlatform();
    platform.fs.seedFile("/p/a.jpg");
    for (let n = 2; n <= 99; n++) platform.fs.seedFile(`/p/a (${n}).jpg`);
    platform.fs.seedFile("/p/a-1700.jpg");
    platform.fs.seedFile("/p/a-1700-2.jpg");
    expect(await uniqueDestinationPath(platform.fs, "/p", "a.jpg", () => 1700)).toBe("/p/a-1700-3.jpg");
    await platform.fs.remove("/p/a-1700.jpg");
    expect(await uniqueDestinationPath(platform.fs, "/p", "a.jpg", () => 1700)).toBe("/p/a-1700.jpg");
  });

  it("creates the folder and copies one file after another, reporting each", async () => {
    const platform = createFakePlatform();
    platform.fs.seedFile("/src/one/beach.jpg", "1");
    platform.fs.seedFile("/src/two/beach.jpg", "2");
    platform.fs.seedFile("/src/we\\ird.jpg", "3");
    const progress = vi.fn();
    const sources = ["/src/one/beach.jpg", "/src/two/beach.jpg", "/src/we\\ird.jpg"];
    const copies = await copyFilesIntoFolder(platform.fs, sources, "/p/new/visuals", progress);
    expect(copies).toEqual(["/p/new/visuals/beach.jpg", "/p/new/visuals/beach (2).jpg", "/p/new/visuals/we\\ird.jpg"]);
    expect(await platform.fs.readTextFile(at(copies, 1))).toBe("2");
    expect(progress.mock.calls).toEqual([
      [1, 3, "/p/new/visuals/beach.jpg"],
      [2, 3, "/p/new/visuals/beach (2).jpg"],
      [3, 3, "/p/new/visuals/we\\ird.jpg"],
    ]);
  });
});

describe("library merge", () => {
  it("adds nothing for a song already listed by path, and adds the same mp4 as a video", () => {
    const library = [asset("/m/a.jpg", "image"), asset("/m/clip.mp4", "song")];
    const again = { ...asset("/m/clip.mp4", "song"), id: "new", fingerprint: "/m/clip.mp4|99|1" };
    expect(appendSongAssets(library, [again])).toEqual([library[0], library[1]]);
    const video = { ...again, kind: "video" as const };
    expect(appendVisualAssets(library, [video]).map((a) => a.id)).toEqual([
      at(library, 1).id,
      at(library, 0).id,
      "new",
    ]);
  });

  it("appends only the first of two new entries with one path", () => {
    const first = { ...asset("/m/x.mp3", "song"), id: "first" };
    const second = { ...asset("/m/x.mp3", "song"), id: "second", fingerprint: "other" };
    expect(appendSongAssets([], [first, second]).map((a) => a.id)).toEqual(["first"]);
  });

  it("orders songs after other entries for songs, and visuals after songs for visuals", () => {
    const library = [
      asset("/s1.mp3", "song"),
      asset("/v1.jpg", "image"),
      asset("/s2.mp3", "song"),
      asset("/v2.mov", "video"),
    ];
    const song = asset("/s3.mp3", "song");
    const pic = asset("/v3.png", "image");
    expect(appendSongAssets(library, [song]).map((a) => a.path)).toEqual([
      "/v1.jpg",
      "/v2.mov",
      "/s1.mp3",
      "/s2.mp3",
      "/s3.mp3",
    ]);
    expect(appendVisualAssets(library, [pic]).map((a) => a.path)).toEqual([
      "/s1.mp3",
      "/s2.mp3",
      "/v1.jpg",
      "/v2.mov",
      "/v3.png",
    ]);
  });

  it("carries tags over from a twin by fingerprint before one by path", () => {
    const entry = asset("/a.jpg", "image");
    const byPath = { ...asset("/a.jpg", "image"), fingerprint: "other", tags: ["path"] };
    const byPrint = { ...asset("/b.jpg", "image"), fingerprint: entry.fingerprint, tags: ["print"] };
    expect(carryOverTags(entry, [byPath, byPrint]).tags).toEqual(["print"]);
    expect(carryOverTags(entry, [byPath]).tags).toEqual(["path"]);
    expect(carryOverTags(entry, [])).toBe(entry);
  });

  it("sets the track's root only when one is given", () => {
    const project = projectWith([], { imagesDir: "/old", songsDir: "/songs" });
    const withSong = addScannedSongs(project, "/new-songs", [asset("/new-songs/a.mp3", "song")]);
    expect(withSong.mediaRoots).toEqual({ imagesDir: "/old", songsDir: "/new-songs" });
    expect(withSong.library).toHaveLength(1);
    const withPic = addScannedVisuals(project, null, [asset("/x.jpg", "image")]);
    expect(withPic.mediaRoots).toBe(project.mediaRoots);
    expect(project.library).toEqual([]);
  });
});

describe("library health", () => {
  it("marks gone files missing and returning ones ready, leaving the rest as they were", async () => {
    const library = [
      asset("/here.jpg", "image"),
      asset("/gone.jpg", "image"),
      asset("/back.jpg", "image", { status: "missing" }),
      asset("/failed-gone.jpg", "image", { status: "probe_failed" }),
      asset("/failed-here.jpg", "image", { status: "probe_failed" }),
    ];
    const present = new Set(["/here.jpg", "/back.jpg", "/failed-here.jpg"]);
    const result = await refreshAssetPresence(library, { fileExists: async (p) => present.has(p) });
    expect(result.map((a) => a.status)).toEqual(["ready", "missing", "ready", "missing", "probe_failed"]);
    expect(result[0]).toBe(library[0]);
    expect(result[4]).toBe(library[4]);
    expect(at(result, 2).probe).toBeUndefined();
    expect(await refreshAssetPresence(result, { fileExists: async (p) => present.has(p) })).toBe(result);
  });

  it("lists the empty-folder, probe and missing notices in order", () => {
    const empty = collectLibraryNotices(projectWith([], { songsDir: "/s", imagesDir: "/v" }));
    expect(empty.map((n) => n.kind)).toEqual(["empty_songs", "empty_images"]);
    expect(at(empty, 0).message).toBe(
      "No usable song files were found in the selected folder. Supported formats: .mp4, .mp3, .m4a, .wav.",
    );
    const project = projectWith(
      [asset("/s/a.mp3", "song", { status: "probe_failed" }), asset("/v/gone.jpg", "image", { status: "missing" })],
      { songsDir: "/s", imagesDir: "/v" },
    );
    const notices = collectLibraryNotices(project);
    // Files that failed or went missing are not "no usable files": their own notices say what happened.
    expect(notices.map((n) => n.kind)).toEqual(["probe_failed", "missing_media"]);
    expect(notices.map((n) => libraryNoticeSeverity(n.kind))).toEqual(["error", "error"]);
    expect([...empty, ...notices].map((n) => libraryNoticeSeverity(n.kind))).toEqual([
      "warning",
      "warning",
      "error",
      "error",
    ]);
    expect(libraryNoticesKey(notices)).toBe(
      `probe_failed:${at(notices, 0).message}|missing_media:${at(notices, 1).message}`,
    );
  });

  it("gives no empty-folder notice without a root, or with a ready entry", () => {
    expect(collectLibraryNotices(projectWith([]))).toEqual([]);
    expect(collectLibraryNotices(projectWith([asset("/v/a.mov", "video")], { imagesDir: "/v" }))).toEqual([]);
  });

  it.each([
    [
      1,
      "Could not probe a0.jpg. Verify it is a supported image, video, or audio format.",
      "Missing media file: a0.jpg. Re-link the folder or restore the file before export.",
    ],
    [
      3,
      "Could not probe 3 files (a0.jpg, a1.jpg, a2.jpg). Verify they use supported formats.",
      "3 media files are missing (a0.jpg, a1.jpg, a2.jpg). Restore them before export.",
    ],
    [
      4,
      "Could not probe 4 files (a0.jpg, a1.jpg, a2.jpg, …). Verify they use supported formats.",
      "4 media files are missing (a0.jpg, a1.jpg, a2.jpg, …). Restore them before export.",
    ],
  ])("words %i entries", (count, probeText, missingText) => {
    const entries = Array.from({ length: count }, (_, i) => asset(`/m/a${i}.jpg`, "image"));
    expect(probeFailedMessage(entries)).toBe(probeText);
    expect(missingMediaMessage(entries)).toBe(missingText);
  });

  it("says in plain words that a file the app may not read is outside its folders, never to reinstall", () => {
    const refused = (path: string) =>
      applyProbeResult(asset(path, "image"), {
        status: "error",
        data: { code: "not_allowed", message: `Not allowed to read ${path}` },
      });
    const failed = applyProbeResult(asset("/m/broken.jpg", "image"), {
      status: "error",
      data: { code: "unreadable", message: "cannot read" },
    });
    const one = [refused("/usb/a0.jpg")];
    const many = [refused("/usb/a0.jpg"), refused("/usb/a1.jpg"), refused("/usb/a2.jpg"), refused("/usb/a3.jpg")];
    expect(probeFailedMessage(one)).toBe(
      "Could not read a0.jpg: it is outside the folders the app may read: choose it with Add files.",
    );
    expect(probeFailedMessage(many)).toBe(
      "Could not read 4 files (a0.jpg, a1.jpg, a2.jpg, …): each is outside the folders the app may read: choose it with Add files.",
    );
    expect(probeFailedMessage(many)).not.toMatch(/reinstall/);
    expect(probeFailedMessage([...one, failed])).toBe(
      "Could not read a0.jpg: it is outside the folders the app may read: choose it with Add files. " +
        "Could not probe broken.jpg. Verify it is a supported image, video, or audio format.",
    );
    // Once the file may be read (picked with Add files), the refusal is forgotten.
    const probe = { durationMs: 0, width: 4, height: 4 };
    applyProbeResult(asset("/usb/a0.jpg", "image"), { status: "ok", data: probe });
    expect(probeFailedMessage(one)).toBe(
      "Could not probe a0.jpg. Verify it is a supported image, video, or audio format.",
    );
  });

  it("names a picture too large to open with the size its refusal states, beside the other failures", () => {
    const refusal = "This picture is 30000 \u00D7 30000 pixels (900 megapixels): larger than the app can open.";
    const scan = applyProbeResult(asset("/m/scan.png", "image"), {
      status: "error",
      data: { code: "too_large", message: refusal },
    });
    const failed = applyProbeResult(asset("/m/broken.jpg", "image"), {
      status: "error",
      data: { code: "unreadable", message: "cannot read" },
    });
    expect(probeFailedMessage([scan])).toBe(`Could not import scan.png: ${refusal}`);
    expect(probeFailedMessage([failed, scan])).toBe(
      `Could not import scan.png: ${refusal} ` +
        "Could not probe broken.jpg. Verify it is a supported image, video, or audio format.",
    );
    // A later probe that opens it forgets the refusal.
    applyProbeResult(asset("/m/scan.png", "image"), { status: "ok", data: { durationMs: 0, width: 4, height: 4 } });
    expect(probeFailedMessage([scan])).toBe(
      "Could not probe scan.png. Verify it is a supported image, video, or audio format.",
    );
  });
});
