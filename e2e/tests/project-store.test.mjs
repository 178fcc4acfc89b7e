// The project store in the real app: a project created in a temporary
// folder, a folder of generated photos, songs and a video imported and laid
// out, saved, found again from the recent projects after a restart, and a
// quit with unsaved changes that asks first; and a project whose file is
// longer than one message to the host may hold, opened, changed and saved.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import {
  activateMenuAction,
  busNameReleased,
  byText,
  createProject,
  element,
  ffmpeg,
  importFolder,
  inPage,
  makeHome,
  screenshot,
  startSession,
  storeWait,
  waitForEditor,
} from "../lib/harness.mjs";

let home;
let media;
before(async () => {
  home = makeHome("store");
  media = path.join(home.dirs.home, "Media", "holiday");
  mkdirSync(media, { recursive: true });
  mkdirSync(path.join(home.dirs.home, "Shows"), { recursive: true });
  await ffmpeg("-f", "lavfi", "-i", "color=c=red:s=320x180", "-frames:v", "1", path.join(media, "a-red.jpg"));
  await ffmpeg("-f", "lavfi", "-i", "color=c=green:s=180x320", "-frames:v", "1", path.join(media, "b-green.png"));
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=160x90:rate=10",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=330",
    "-t",
    "2",
    "-pix_fmt",
    "yuv420p",
    "-shortest",
    path.join(media, "c-clip.mov"),
  );
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=3", path.join(media, "song.mp3"));
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=550:duration=2", path.join(media, "tune.wav"));
});
after(() => home?.remove());

test("create, import, lay out, save, restart, reopen from recent projects, and quit only after asking", async () => {
  const shows = path.join(home.dirs.home, "Shows");
  const projectFile = path.join(shows, "holiday", "holiday.slideshow.json");
  let app = await startSession(home);
  let saved;
  try {
    const d = app.driver;
    await waitForEditor(d);
    assert.equal(await createProject(d, home, "Holiday", shows), projectFile);
    assert.ok(existsSync(projectFile));

    await importFolder(d, home, media, "audio");
    await importFolder(d, home, media, "visuals");
    const laidOut = await inPage(
      d,
      `const s = store(); const p = s.project;
       return { error: s.lastError, phase: s.mediaImport.phase, dirty: s.isDirty,
         library: p.library.map((a) => [a.path.split("/").pop(), a.kind, a.status]).sort(),
         songs: p.timeline.songClips.length, visuals: p.timeline.imageClips.length };`,
    );
    assert.deepEqual(laidOut, {
      error: null,
      phase: "idle",
      dirty: true,
      library: [
        ["a-red.jpg", "image", "ready"],
        ["b-green.png", "image", "ready"],
        ["c-clip.mov", "video", "ready"],
        ["song.mp3", "song", "ready"],
        ["tune.wav", "song", "ready"],
      ],
      songs: 2,
      visuals: 3,
    });
    await byText(d, "span", "Unsaved");
    await (await byText(d, "button", "Save")).click();
    await storeWait(d, "!store().isDirty");
    saved = await inPage(d, "return store().project;");
    await screenshot(d, "store-01-saved");
  } finally {
    await app.stop();
  }

  app = await startSession(home);
  try {
    const d = app.driver;
    await waitForEditor(d);
    await (await byText(d, "button", `Open Holiday at ${projectFile}`)).click();
    await storeWait(d, "store().project");
    assert.deepEqual(await inPage(d, "return store().project;"), saved);

    await inPage(d, `store().updateProjectName("Holiday, edited");`);
    await activateMenuAction("quit");
    const dialog = await element(d, "[role=dialog][aria-label='Unsaved changes']");
    assert.match(await dialog.getText(), /Save changes to Holiday, edited before quitting\?/);
    await screenshot(d, "store-02-quit-asks");
    await (await byText(d, "button", "Cancel")).click();
    assert.equal(await inPage(d, "return store().project.name;"), "Holiday, edited");
    await activateMenuAction("quit");
    await element(d, "[role=dialog][aria-label='Unsaved changes']");
    // The window goes away during the click itself, so the driver may answer
    // the click with an error; that the app then ends is checked below.
    await (await byText(d, "button", "Don't Save")).click().catch((error) => {
      if (error.name !== "NoSuchWindowError" && error.name !== "WebDriverError") throw error;
    });
    await busNameReleased();
  } finally {
    await app.stop();
  }
});

test("a project whose file is longer than one message may hold opens, and saves", async () => {
  const shows = path.join(home.dirs.home, "Shows");
  const projectFile = path.join(shows, "archive", "archive.slideshow.json");
  const app = await startSession(home);
  try {
    const d = app.driver;
    await waitForEditor(d);
    assert.equal(await createProject(d, home, "Archive", shows), projectFile);
    await importFolder(d, home, media, "audio");
    await inPage(d, "await store().saveProject();");
    await storeWait(d, "!store().isDirty");

    // The library of a project of tens of thousands of files: the one song
    // listed again and again, each entry with its probe, until the file
    // passes 20 MB, beyond the 16 MiB one message may hold.
    const file = JSON.parse(readFileSync(projectFile, "utf8"));
    const song = file.library.find((a) => a.kind === "song");
    const entryBytes = JSON.stringify(song, null, 2).length;
    const copies = Math.ceil(20_000_000 / entryBytes);
    for (let i = 0; i < copies; i += 1) file.library.push({ ...song, id: `copy-${i}` });
    writeFileSync(projectFile, JSON.stringify(file, null, 2));

    await inPage(d, "store().requestCloseProject();");
    await storeWait(d, "!store().project");
    await inPage(d, "store().requestOpenProjectAtPath(args[0]);", projectFile);
    await storeWait(d, "store().project && store().mediaImport.phase === 'idle'");
    assert.equal(await inPage(d, "return store().lastError;"), null);

    await inPage(d, `store().updateProjectName("Archive, edited");`);
    await inPage(d, "await store().saveProject();");
    await storeWait(d, "!store().isDirty || store().lastError");
    assert.equal(await inPage(d, "return store().lastError;"), null);
    const saved = readFileSync(projectFile, "utf8");
    assert.ok(saved.length > 16 * 1024 * 1024, `the saved file holds ${saved.length} bytes`);
    const reread = JSON.parse(saved);
    assert.equal(reread.name, "Archive, edited");
    assert.equal(reread.library.length, file.library.length);
  } finally {
    await app.stop();
  }
});
