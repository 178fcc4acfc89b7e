// The project's own folder in the real app: "Delete from disk" removes only
// what the project copied into its "visuals" and "audio" folders (never a
// user's file in a folder whose name differs only in letter case), and a
// project found again in the recent projects after a restart can be saved,
// while a path the page merely claims to be a recent project gains nothing.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import {
  byText,
  clickControl,
  createProject,
  element,
  ffmpeg,
  importFolder,
  inPage,
  makeHome,
  startSession,
  storeWait,
  waitForEditor,
} from "../lib/harness.mjs";

/** Every file below `dir`, relative to it, sorted. */
function filesBelow(dir) {
  const out = [];
  const walk = (d) => {
    for (const entry of readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, entry.name);
      if (entry.isDirectory()) walk(p);
      else out.push(path.relative(dir, p));
    }
  };
  walk(dir);
  return out.sort();
}

const lastError = (d) => inPage(d, "return store().lastError && store().lastError.message;");

/** Imports `folder` into `target`, copying its files into the project. */
async function importCopies(d, home, folder, target) {
  home.answer({ open: folder });
  assert.equal(await inPage(d, "return store().pickMediaFolder();"), folder);
  await inPage(
    d,
    `await store().importMedia({ sourcePaths: [args[0]], sourceType: "folder", target: args[1], storage: "project_copy" });`,
    folder,
    target,
  );
  assert.equal(await lastError(d), null);
}

let home;
let shows;
let media;
before(async () => {
  home = makeHome("project-folders");
  shows = path.join(home.dirs.home, "Shows");
  media = path.join(home.dirs.home, "Media");
  for (const d of [shows, media]) mkdirSync(d, { recursive: true });
  await ffmpeg("-f", "lavfi", "-i", "color=c=red:s=48x32", "-frames:v", "1", path.join(media, "a.jpg"));
  await ffmpeg("-f", "lavfi", "-i", "color=c=blue:s=48x32", "-frames:v", "1", path.join(media, "b.png"));
  await ffmpeg("-f", "lavfi", "-i", "sine=duration=1", path.join(media, "song.wav"));
});
after(() => home?.remove());

describe("Delete from disk", () => {
  test("removes only the files the project copied into its own visuals and audio folders", async () => {
    const projectFile = path.join(shows, "keep", "keep.slideshow.json");
    const root = path.dirname(projectFile);
    let app = await startSession(home);
    try {
      const d = app.driver;
      await waitForEditor(d);
      assert.equal(await createProject(d, home, "Keep", shows), projectFile);
      await importCopies(d, home, media, "visuals");
      await importCopies(d, home, media, "audio");
      await inPage(d, "await store().saveProject();");
      await storeWait(d, "!store().isDirty");
    } finally {
      await app.stop();
    }
    assert.deepEqual(filesBelow(root), ["audio/song.wav", "keep.slideshow.json", "visuals/a.jpg", "visuals/b.png"]);

    // The user's own files beside the project's, in folders whose names
    // differ from the project's only in letter case or by a suffix; the
    // project file (as a hand edit or an older version could leave it)
    // names each one as a copy of the project's own.
    const own = ["Visuals/keep.jpg", "VISUALS/keep.png", "Audio/keep.wav", "visuals-old/keep.jpg", "audios/keep.wav"];
    for (const rel of own) {
      mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
      writeFileSync(path.join(root, rel), `the user's own ${rel}\n`);
    }
    const doc = JSON.parse(readFileSync(projectFile, "utf8"));
    const template = doc.library.find((a) => a.path.endsWith("/a.jpg"));
    assert.equal(template.storage, "project_copy");
    own.forEach((rel, i) => doc.library.push({ ...template, id: `user-file-${i}`, path: path.join(root, rel) }));
    // And one that reaches the user's folder from the project's own by "..".
    doc.library.push({ ...template, id: "user-file-dots", path: `${root}/visuals/../Visuals/keep.jpg` });
    writeFileSync(projectFile, JSON.stringify(doc, null, 2));

    app = await startSession(home);
    try {
      const d = app.driver;
      await waitForEditor(d);
      await (await byText(d, "button", "More actions for Keep")).click();
      await clickControl(d, await byText(d, "[role=menuitem]", "Delete from disk…"));
      const dialog = await element(d, "[role=dialog][aria-label='Confirm delete project']");
      assert.match(await dialog.getText(), new RegExp(`permanently deletes the project folder at ${root}`));
      await clickControl(d, await byText(d, "[role=dialog] button", "Delete from disk"));
      await byText(d, "*", "Project deleted from disk.");
      assert.equal(await inPage(d, "return store().recentProjects.length;"), 0);
    } finally {
      await app.stop();
    }
    // The project's file, its copies and its emptied folders are gone; the
    // user's files, and so the project folder that holds them, stay.
    assert.deepEqual(filesBelow(root), [...own].sort());
    for (const rel of own) assert.equal(readFileSync(path.join(root, rel), "utf8"), `the user's own ${rel}\n`);
    assert.equal(existsSync(path.join(root, "visuals")), false);
    assert.equal(existsSync(path.join(root, "audio")), false);
    assert.deepEqual(filesBelow(media), ["a.jpg", "b.png", "song.wav"]);
  });
});

describe("a project found again in the recent projects", () => {
  test("saves after a restart, whether it was created or opened in a dialog", async () => {
    const created = path.join(shows, "made", "made.slideshow.json");
    // A project file of its own, not in a folder named after it, copied here from elsewhere.
    const elsewhere = path.join(home.dirs.home, "Elsewhere");
    const opened = path.join(elsewhere, "trip.slideshow.json");
    mkdirSync(elsewhere, { recursive: true });
    let app = await startSession(home);
    try {
      const d = app.driver;
      await waitForEditor(d);
      assert.equal(await createProject(d, home, "Made", shows), created);
      await importFolder(d, home, media, "visuals");
      await inPage(d, "await store().saveProject();");
      await storeWait(d, "!store().isDirty");
      writeFileSync(opened, readFileSync(created));
      home.answer({ open: opened });
      await inPage(d, "store().requestOpenProject();");
      await storeWait(d, `store().filePath === ${JSON.stringify(opened)}`);
      home.answer({});
    } finally {
      await app.stop();
    }
    for (const filePath of [created, opened]) {
      app = await startSession(home);
      try {
        const d = app.driver;
        await waitForEditor(d);
        await (await byText(d, "button", `Open Made at ${filePath}`)).click();
        await storeWait(d, `store().filePath === ${JSON.stringify(filePath)}`);
        await inPage(d, `store().updateProjectName("Made, renamed");`);
        await inPage(d, "await store().saveProject();");
        assert.equal(await lastError(d), null, filePath);
        assert.equal(await inPage(d, "return store().isDirty;"), false, filePath);
      } finally {
        await app.stop();
      }
      assert.equal(JSON.parse(readFileSync(filePath, "utf8")).name, "Made, renamed", filePath);
    }
  });

  test("a project the page only claims to be recent is neither read nor written", async () => {
    // A project the user never chose in this app, in a folder it may read:
    // a valid project file, copied there from outside the app.
    const strange = path.join(home.dirs.home, "Strange");
    mkdirSync(strange, { recursive: true });
    const claimed = path.join(strange, "strange.slideshow.json");
    writeFileSync(claimed, readFileSync(path.join(shows, "made", "made.slideshow.json")));
    const before = readFileSync(claimed, "utf8");
    let app = await startSession(home);
    try {
      // Page script puts it in the recent projects.
      await inPage(
        app.driver,
        `const kept = await platform.stores.load("app-settings.json", { defaults: {}, autoSave: true });
         const settings = await kept.get("settings");
         settings.recentProjects.unshift({ filePath: args[0], name: "Strange", lastOpenedAt: new Date().toISOString() });
         await kept.set("settings", settings);`,
        claimed,
      );
    } finally {
      await app.stop();
    }
    app = await startSession(home);
    try {
      const d = app.driver;
      await waitForEditor(d);
      await (await byText(d, "button", `Open Strange at ${claimed}`)).click();
      // Not even read: the page may read a project's file only once the user chose it.
      assert.match(await storeWait(d, "store().lastError && store().lastError.message"), /^Not allowed to read/);
      assert.equal(await inPage(d, "return store().project;"), null);
      const write = await inPage(
        d,
        `try { await platform.fs.writeTextFile(args[0], "x"); return "written"; } catch (e) { return e.message; }`,
        path.join(strange, "other.txt"),
      );
      assert.match(write, /^Not allowed to write/);
    } finally {
      await app.stop();
    }
    assert.equal(readFileSync(claimed, "utf8"), before);
    assert.deepEqual(readdirSync(strange), ["strange.slideshow.json"]);
  });

  test("one an earlier version recorded is read, and saved once the user opens it again with Open", async () => {
    // What an earlier version leaves: its grants beside the page's stores,
    // which page script could write then, and its recent projects.
    const earlier = makeHome("project-folders-earlier");
    try {
      const folder = path.join(earlier.dirs.home, "Old", "old");
      const file = path.join(folder, "old.slideshow.json");
      mkdirSync(folder, { recursive: true });
      writeFileSync(file, readFileSync(path.join(shows, "made", "made.slideshow.json")));
      const data = path.join(earlier.dirs.home, ".local", "share", "com.tessavolta.app");
      mkdirSync(data, { recursive: true });
      writeFileSync(
        path.join(data, "file-access-grants.json"),
        JSON.stringify({
          version: 1,
          grants: [
            { path: file, recursive: false },
            { path: folder, recursive: true },
          ],
        }),
      );
      writeFileSync(
        path.join(data, "app-settings.json"),
        JSON.stringify({
          settings: {
            version: 1,
            recentProjects: [{ filePath: file, name: "Old", lastOpenedAt: "2026-01-02T03:04:05.000Z" }],
          },
        }),
      );
      const app = await startSession(earlier);
      try {
        const d = app.driver;
        await waitForEditor(d);
        await (await byText(d, "button", `Open Old at ${file}`)).click();
        await storeWait(d, `store().filePath === ${JSON.stringify(file)}`);
        await inPage(d, `store().updateProjectName("Old, changed");`);
        await inPage(d, "await store().saveProject();");
        // Nothing the page could have written says the user chose this
        // project, so its folder is not writable until the user opens it.
        assert.match((await lastError(d)) ?? "", /^Not allowed to write/);
        earlier.answer({ open: file });
        await inPage(d, "store().requestOpenProject();");
        // The change that could not be saved is the one the user leaves behind.
        await element(d, "[role=dialog][aria-label='Unsaved changes']");
        await clickControl(d, await byText(d, "[role=dialog] button", "Don't Save"));
        await storeWait(d, `store().filePath === ${JSON.stringify(file)} && !store().lastError`);
        await inPage(d, `store().updateProjectName("Old, changed");`);
        await inPage(d, "await store().saveProject();");
        assert.equal(await lastError(d), null);
      } finally {
        await app.stop();
      }
      assert.equal(JSON.parse(readFileSync(file, "utf8")).name, "Old, changed");
    } finally {
      earlier.remove();
    }
  });
});
