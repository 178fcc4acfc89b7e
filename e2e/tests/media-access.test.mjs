// Media wherever the user keeps it, in the real app: a USB stick under
// "/media", a drive mounted under "/mnt" and a folder outside every folder
// the app reads by itself import and probe ready once picked in an open
// dialog, and play in the preview; a file the app may still not read is
// named as such, never as a broken install; and a project that names a file
// outside those folders opens, with that file missing as a deleted one is.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import {
  byText,
  createProject,
  ffmpeg,
  importFolder,
  inPage,
  makeHome,
  startSession,
  storeWait,
  waitForEditor,
} from "../lib/harness.mjs";
import { canMountDisks, withMountedDisks } from "../lib/mounted_disks.mjs";

const OUTSIDE_READABLE = "outside the folders the app may read: choose it with Add files";
const user = process.env.USER || "user";
const skip = canMountDisks() ? false : "this machine cannot make a mount namespace to put a disk under /media and /mnt";

let home;
let disks;
let app;
let shows;
let projectFile;
const sources = {};

/** What the page's library holds: [file name, kind, status, probed] per asset, sorted. */
const libraryRows = (d) =>
  inPage(
    d,
    `return store().project.library
       .map((a) => [a.path.split("/").pop(), a.kind, a.status, !!a.probe && (a.kind === "song" ? a.probe.durationMs > 0 : a.probe.width > 0)])
       .sort((a, b) => (a[0] < b[0] ? -1 : 1));`,
  );

/** The text of the media tab `tab` as the window shows it. */
async function tabText(d, tab) {
  await (await byText(d, "[role=tab]", tab)).click();
  return d.executeScript("return document.querySelector('[role=tabpanel]')?.innerText ?? document.body.innerText;");
}

before(async () => {
  if (skip) return;
  home = makeHome("media-access");
  disks = withMountedDisks(home);
  shows = path.join(home.dirs.home, "Shows");
  mkdirSync(shows, { recursive: true });
  const stick = path.join(disks.media, user, "Stick");
  const drive = path.join(disks.mnt, "archive", "songs");
  const library = path.join(home.dirs.outside, "Library");
  for (const d of [stick, drive, library]) mkdirSync(d, { recursive: true });
  const still = (colour, file) => ffmpeg("-f", "lavfi", "-i", `color=c=${colour}:s=48x32`, "-frames:v", "1", file);
  await still("red", path.join(stick, "stick-photo.png"));
  await still("yellow", path.join(stick, "stick-loose.jpg"));
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=64x48:rate=10",
    "-t",
    "1",
    "-pix_fmt",
    "yuv420p",
    path.join(stick, "stick-clip.mp4"),
  );
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=1", path.join(drive, "drive-song.wav"));
  await still("blue", path.join(library, "library-photo.png"));
  // A link on the stick to a file the user never picked, outside every folder the app reads.
  await still("green", path.join(home.dirs.outside, "never-picked.png"));
  symlinkSync(path.join(home.dirs.outside, "never-picked.png"), path.join(stick, "stick-away.png"));
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=550:duration=1", path.join(library, "library-song.wav"));
  Object.assign(sources, {
    stick: disks.seen(stick),
    drive: disks.seen(drive),
    library,
    loose: path.join(disks.seen(stick), "stick-loose.jpg"),
  });
  app = await startSession(home, { binary: disks.binary });
  await waitForEditor(app.driver);
  projectFile = await createProject(app.driver, home, "Found Media", shows);
});
after(async () => {
  await app?.stop();
  home?.remove();
});

describe("media picked in an open dialog", { skip }, () => {
  test("imports and probes ready on a stick under /media, a drive under /mnt and a folder outside them all", async () => {
    const d = app.driver;
    // The disks are where the app looks for them, and only there.
    assert.equal(sources.stick, path.join("/media", user, "Stick"));
    assert.equal(sources.drive, "/mnt/archive/songs");
    // The one entry of the stick that may still not be read is named, in plain words.
    home.answer({ open: sources.stick });
    assert.equal(await inPage(d, "return store().pickMediaFolder();"), sources.stick);
    await inPage(
      d,
      `await store().importMedia({ sourcePaths: [args[0]], sourceType: "folder", target: "visuals", storage: "in_place" });`,
      sources.stick,
    );
    const refusal = `Imported the rest of the folder; left out 1 file that could not be read: stick-away.png (${OUTSIDE_READABLE}).`;
    assert.equal(await inPage(d, "return store().lastError && store().lastError.message;"), refusal);
    const shown = await d.executeScript("return document.body.innerText;");
    assert.ok(shown.includes(refusal), shown);
    assert.doesNotMatch(shown, /reinstall/i);
    await inPage(d, "store().dismissError();");
    await importFolder(d, home, sources.drive, "audio");
    await importFolder(d, home, sources.library, "visuals");
    await importFolder(d, home, sources.library, "audio");
    // Files picked one by one, as "Add files" does.
    home.answer({ open: [sources.loose] });
    assert.deepEqual(await inPage(d, "return store().pickMediaFiles('visuals');"), [sources.loose]);
    home.answer({});
    // The picked file is imported again by itself: already there, it stays one asset.
    await inPage(
      d,
      `await store().importMedia({ sourcePaths: args, sourceType: "files", target: "visuals", storage: "in_place" });`,
      sources.loose,
    );
    assert.equal(await inPage(d, "return store().lastError && store().lastError.message;"), null);
    assert.deepEqual(await libraryRows(d), [
      ["drive-song.wav", "song", "ready", true],
      ["library-photo.png", "image", "ready", true],
      ["library-song.wav", "song", "ready", true],
      ["stick-clip.mp4", "video", "ready", true],
      ["stick-loose.jpg", "image", "ready", true],
      ["stick-photo.png", "image", "ready", true],
    ]);
    // What was picked plays in the preview wherever it lies: the page loads
    // it from the local-file origin; a file never picked is not served.
    const loads = await inPage(
      d,
      `const status = async (p) => (await fetch(platform.localFileUrl(p))).status;
       return Promise.all(args.map(status));`,
      path.join(sources.library, "library-song.wav"),
      path.join(sources.drive, "drive-song.wav"),
      path.join(home.dirs.outside, "never-picked.png"),
      path.join(sources.stick, "stick-away.png"),
    );
    assert.deepEqual(loads, [200, 200, 404, 404]);
    for (const tab of ["Visuals", "Audio"]) {
      const text = await tabText(d, tab);
      assert.doesNotMatch(text, /Could not|reinstall|Not allowed/i, tab);
    }
  });
});

describe("a project that names a file outside the folders the app may read", { skip }, () => {
  test("opens, with that file missing as a deleted file is", async () => {
    const d = app.driver;
    await inPage(d, "await store().saveProject();");
    await storeWait(d, "!store().isDirty");
    await app.stop();
    app = undefined;
    // Outside the app: one asset now names /etc/passwd, another a file the user deleted.
    const gone = path.join(home.dirs.outside, "Library", "library-photo.png");
    const doc = JSON.parse(readFileSync(projectFile, "utf8"));
    const stickPhoto = doc.library.find((a) => a.path.endsWith("/stick-photo.png"));
    stickPhoto.path = "/etc/passwd";
    rmSync(gone);
    writeFileSync(projectFile, JSON.stringify(doc, null, 2));

    app = await startSession(home, { binary: disks.binary });
    const s = app.driver;
    await waitForEditor(s);
    await (await byText(s, "button", `Open Found Media at ${projectFile}`)).click();
    await storeWait(s, "store().project");
    assert.equal(await inPage(s, "return store().lastError && store().lastError.message;"), null);
    assert.equal(await inPage(s, "return store().filePath;"), projectFile);
    const rows = await libraryRows(s);
    assert.deepEqual(
      rows.map(([name, kind, status]) => [name, kind, status]),
      [
        ["drive-song.wav", "song", "ready"],
        ["library-photo.png", "image", "missing"],
        ["library-song.wav", "song", "ready"],
        ["passwd", "image", "missing"],
        ["stick-clip.mp4", "video", "ready"],
        ["stick-loose.jpg", "image", "ready"],
      ],
    );
    const text = await tabText(s, "Visuals");
    assert.match(text, /2 media files are missing \((library-photo\.png, passwd|passwd, library-photo\.png)\)/);
    assert.doesNotMatch(text, /Not allowed|reinstall/i);
  });
});
