// What the page can and cannot make the app do with hostile or unlucky
// input, in the real app: messages nested or sized past the bridge's bounds,
// system commands pointed at files outside the asset scope or at a file the
// user never chose, store names aimed at the file grants, a folder picked to
// import that the page then tries to change, reveals of what the page may
// not read, and Range headers and file names that the local-file origin must
// read right. Every case checks that nothing was written, changed or left
// behind.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { inPage, run } from "../lib/app.mjs";
import { editorMounted, makeEditorHome, startEditor } from "../lib/editor_session.mjs";
import { createProject } from "../lib/harness.mjs";
import { builtVersion } from "../lib/app_config.mjs";

const OUTSIDE_READABLE = "it is outside the folders the app may read: choose it with Add files";

let home;
let app;
let outside;
let media;
let files;

/** Every entry below `dir`, with its size and modification time. */
function snapshot(dir) {
  const out = {};
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = path.join(d, name);
      const s = statSync(p);
      out[p] = `${s.size}:${s.mtimeMs}`;
      if (s.isDirectory()) walk(p);
    }
  };
  walk(dir);
  return out;
}

/**
 * The folders the app could write to in these tests, as they are now. Of the
 * temporary folder only what the app's commands write there (preview files,
 * export segments) counts: the web view keeps files of its own there too.
 */
function diskState() {
  const temp = Object.fromEntries(
    Object.entries(snapshot(home.dirs.temp)).filter(([p]) => path.relative(home.dirs.temp, p).startsWith("slideshow-")),
  );
  const ownHome = Object.fromEntries(
    Object.entries(snapshot(home.dirs.home)).filter(
      ([p]) => !/^\.(cache|local|config)\b/.test(path.relative(home.dirs.home, p)),
    ),
  );
  return { home: ownHome, temp, outside: snapshot(outside) };
}

const invoke = (command, args) =>
  inPage(
    app.driver,
    `try { return { reply: await platform.commands.invoke(args[0], args[1]) }; }
     catch (e) { return { rejected: e.message }; }`,
    command,
    args,
  );

/**
 * Sends raw text to the native bridge, as a page could: the text is what the
 * JavaScript expression `make` gives in the page (so a message of megabytes
 * need not travel through the driver).
 */
const postRaw = (make) =>
  inPage(
    app.driver,
    `const deep = (n) => "[".repeat(n) + "]".repeat(n);
     const text = ${make};
     try { return { reply: await window.webkit.messageHandlers.tessavolta.postMessage(text) }; }
     catch (e) { return { rejected: String(e && e.message || e) }; }`,
  );

before(async () => {
  home = makeEditorHome("hostile");
  outside = path.join(home.dirs.root, "outside");
  media = path.join(home.dirs.home, "Media");
  for (const d of [outside, media, path.join(home.dirs.home, "Videos")]) mkdirSync(d, { recursive: true });
  const ff = (...args) => run("ffmpeg", ["-v", "error", "-y", ...args]);
  files = {
    song: path.join(media, "song.wav"),
    still: path.join(media, "still.png"),
    outsideSong: path.join(outside, "song.wav"),
    outsideStill: path.join(outside, "still.png"),
    outsideClip: path.join(outside, "clip.mp4"),
    precious: path.join(home.dirs.home, "precious-notes.txt"),
  };
  for (const song of [files.song, files.outsideSong]) await ff("-f", "lavfi", "-i", "sine=duration=1", song);
  for (const still of [files.still, files.outsideStill]) {
    await ff("-f", "lavfi", "-i", "color=c=red:s=32x16", "-frames:v", "1", still);
  }
  await ff("-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-pix_fmt", "yuv420p", files.outsideClip);
  writeFileSync(files.precious, "my notes, never chosen in any dialog\n");
  app = await startEditor(home);
  assert.ok(await editorMounted(app.driver), "the application frame did not mount");
});
after(async () => {
  await app?.stop();
  home?.remove();
});

/** An export of one second of the song into `outputPath`. */
function audioRequest(outputPath, songPath) {
  return {
    job: {
      kind: "audio_only",
      outputPath,
      ir: {
        totalDurationMs: 1000,
        canvas: { width: 320, height: 180, fps: 30 },
        videoSegments: [],
        audioSegments: [
          {
            clipId: "s",
            assetId: "song",
            timelineStartMs: 0,
            timelineEndMs: 1000,
            audioParams: { fadeInMs: 0, fadeOutMs: 0 },
          },
        ],
      },
    },
    assets: [{ assetId: "song", path: songPath, kind: "song", durationMs: 1000 }],
  };
}

function runExport(request) {
  return inPage(
    app.driver,
    `const onProgress = platform.commands.createChannel();
     onProgress.onmessage = () => {};
     return await platform.commands.invoke('run_export', { request: args[0], onProgress });`,
    request,
  );
}

describe("messages past the bridge's bounds", () => {
  test("are refused before anything walks them, and the app keeps answering", async () => {
    const before = diskState();
    const tooDeep = "A command call nested deeper than 256 levels is refused";
    const cases = [
      ["40,000 levels to a platform command", `'{"cmd":"app:version","args":{"x":' + deep(40000) + '}}'`, tooDeep],
      [
        "300 levels to a system command",
        `'{"cmd":"extract_preview_frame","args":{"path":' + deep(300) + '}}'`,
        tooDeep,
      ],
      ["100,000 levels to a command nobody grants", `'{"cmd":"fs:format_disk","args":' + deep(100000) + '}'`, tooDeep],
      ["opened and never closed", `'{"cmd":"probe_media","args":' + "[".repeat(100000)`, tooDeep],
      [
        "17 MiB",
        `'{"cmd":"probe_media","args":{"path":"' + "x".repeat(17 * 1024 * 1024) + '","kind":"image"}}'`,
        "A command call larger than 16 MiB is refused",
      ],
    ];
    for (const [what, make, message] of cases) {
      assert.deepEqual(await postRaw(make), { rejected: message }, what);
    }
    // Below the bounds the call goes through (and is then judged on its own).
    const nested = await postRaw(`'{"cmd":"probe_media","args":{"path":' + deep(200) + ',"kind":"image"}}'`);
    assert.match(nested.rejected ?? "", /probe_media.*path/);
    assert.ok(nested.rejected.length < 300, nested.rejected);
    assert.deepEqual(await invoke("app:version", {}), { reply: builtVersion });
    assert.deepEqual(diskState(), before);
  });
});

describe("the page's system commands reach only the asset scope and what the user chose", () => {
  test("probes and previews of files outside the asset scope are refused in plain words", async () => {
    const viaLink = path.join(media, "link-to-outside.png");
    symlinkSync(files.outsideStill, viaLink);
    const before = diskState();
    // A refused probe says so by its code, so that the page never takes it
    // for a file the media inspector failed on.
    const refusedAs = (code) => (file) => ({
      status: "error",
      data: { code, message: `Not allowed to read ${file}: ${OUTSIDE_READABLE}` },
    });
    const notAllowed = refusedAs("not_allowed");
    const unreadable = refusedAs("unreadable");
    const cases = [
      ["probe_media", { path: files.outsideStill, kind: "image" }, notAllowed(files.outsideStill)],
      ["probe_media", { path: viaLink, kind: "image" }, notAllowed(viaLink)],
      [
        "probe_media",
        { path: `${media}/../../outside/still.png`, kind: "image" },
        notAllowed(`${media}/../../outside/still.png`),
      ],
      ["extract_preview_frame", { path: files.outsideClip }, unreadable(files.outsideClip)],
      ["extract_preview_audio", { path: files.outsideSong }, unreadable(files.outsideSong)],
    ];
    for (const [command, args, expected] of cases) {
      assert.deepEqual(await invoke(command, args), { reply: expected }, `${command} ${args.path}`);
    }
    const batch = await inPage(
      app.driver,
      `const seen = [];
       const onProgress = platform.commands.createChannel();
       onProgress.onmessage = (m) => seen.push(m.result.status);
       const reply = await platform.commands.invoke('probe_media_batch', { items: args[0], onProgress });
       return { seen, reply };`,
      [
        { path: files.still, kind: "image" },
        { path: files.outsideStill, kind: "image" },
        { path: files.song, kind: "song" },
      ],
    );
    assert.deepEqual(batch.seen, ["ok", "error", "ok"]);
    assert.equal(batch.reply[0].data.width, 32);
    assert.deepEqual(batch.reply[1], notAllowed(files.outsideStill));
    assert.equal(batch.reply[2].data.durationMs, 1000);
    // Inside the scope the same commands work.
    const inside = await invoke("extract_preview_frame", { path: files.still });
    assert.equal(inside.reply?.status, "ok", JSON.stringify(inside));
    const after = diskState();
    // The one file made is the preview of the picture inside the scope.
    const made = Object.keys(after.temp).filter((p) => !(p in before.temp) && /\.(jpg|png|wav)$/.test(p));
    assert.deepEqual(made, [inside.reply.data.path]);
    for (const p of Object.keys(after.temp)) if (!(p in before.temp)) delete after.temp[p];
    assert.deepEqual(after, before);
  });

  test("an export over a file the user never chose is refused and the file stays as it was", async () => {
    const notes = readFileSync(files.precious, "utf8");
    const before = diskState();
    const refused = await runExport(audioRequest(files.precious, files.song));
    assert.deepEqual(refused, {
      status: "error",
      data: {
        code: "invalid_input",
        message: `Not allowed to write ${files.precious}: choose it in the export's save dialog first`,
      },
    });
    // A file the file system refuses to write is refused to the export too.
    const fsWrite = await invoke("fs:write_text_file", { path: files.precious, text: "gone" });
    assert.match(fsWrite.rejected ?? "", /Not allowed to write/);
    assert.equal(readFileSync(files.precious, "utf8"), notes);
    assert.equal(existsSync(`${files.precious}.partial`), false);
    assert.deepEqual(diskState(), before);
  });

  test("an export whose media lies outside the scope is refused, one into a chosen file runs", async () => {
    const output = path.join(home.dirs.home, "Videos", "mix.wav");
    home.answer({ save: output });
    assert.equal(
      await inPage(app.driver, "return await platform.dialogs.save({ defaultPath: args[0] });", output),
      output,
    );
    const before = diskState();
    const refused = await runExport(audioRequest(output, files.outsideSong));
    assert.deepEqual(refused.data, {
      code: "invalid_input",
      message: `Not allowed to read ${files.outsideSong}: ${OUTSIDE_READABLE}`,
    });
    assert.deepEqual(diskState(), before);
    assert.equal(existsSync(output), false);

    // The same request with the song inside the scope writes the chosen file.
    const done = await runExport(audioRequest(output, files.song));
    assert.equal(done.status, "ok", JSON.stringify(done));
    assert.equal(done.data.outputPath, output);
    assert.ok(statSync(output).size > 0);
    assert.equal(existsSync(`${output}.partial`), false);
  });
});

describe("the local-file origin", () => {
  test("serves one range, the whole file for several, and 416 for impossible ones", async () => {
    const url = await inPage(app.driver, "return platform.localFileUrl(args[0]);", files.song);
    const size = statSync(files.song).size;
    const whole = readFileSync(files.song);
    const many = `bytes=0-${",0-".repeat(2000)}`;
    const cases = [
      ["bytes=10-19", 206, whole.subarray(10, 20), `bytes 10-19/${size}`],
      ["bytes=0-1,5-6", 200, whole, null],
      [many, 200, whole, null],
      [`bytes=${size}-`, 416, Buffer.alloc(0), `bytes */${size}`],
      ["bytes=99999999999999999999999999-", 416, Buffer.alloc(0), `bytes */${size}`],
    ];
    for (const [range, status, body, contentRange] of cases) {
      const r = await fetch(url, { headers: { Range: range } });
      assert.equal(r.status, status, range.slice(0, 30));
      assert.equal(r.headers.get("content-range"), contentRange, range.slice(0, 30));
      assert.ok(Buffer.from(await r.arrayBuffer()).equals(body), range.slice(0, 30));
    }
  });

  test('file names with "%", "#", "?", spaces and non-ASCII load, each as itself', async () => {
    const names = ["100%.png", "a%20b.png", "a b.png", "#1.png", "why?.png", "ünï 雪.png", "%41.png"];
    const folder = path.join(media, "names");
    mkdirSync(folder, { recursive: true });
    names.forEach((name, i) => writeFileSync(path.join(folder, name), `file ${i}`));
    for (const [i, name] of names.entries()) {
      const fromPage = await inPage(
        app.driver,
        "const r = await fetch(platform.localFileUrl(args[0])); return [r.status, await r.text()];",
        path.join(folder, name),
      );
      assert.deepEqual(fromPage, [200, `file ${i}`], name);
    }
  });
});

/** The app's data folder in `h`, where the key-value stores live. */
const dataDirOf = (h) => path.join(h.dirs.home, ".local", "share", "com.tessavolta.app");

/** `invoke` for a session of its own. */
const invokeIn = (session, command, args) =>
  inPage(
    session.driver,
    `try { return { reply: await platform.commands.invoke(args[0], args[1]) }; }
     catch (e) { return { rejected: e.message }; }`,
    command,
    args,
  );

describe("the file grants: only the user's picks make them, and a pick to import never lets the page change it", () => {
  let own;
  let library;
  let secret;
  before(async () => {
    // These cases restart the app in a home of their own, and one run of the
    // app at a time may hold its name on the bus: the shared run ends here.
    await app?.stop();
    app = undefined;
    own = makeEditorHome("grants");
    // Outside every folder of the asset scope, as a disk mounted somewhere unusual is.
    library = path.join(own.dirs.outside, "Library");
    secret = path.join(own.dirs.outside, "secret.txt");
    mkdirSync(path.join(library, "2024"), { recursive: true });
    const ff = (...args) => run("ffmpeg", ["-v", "error", "-y", ...args]);
    await ff("-f", "lavfi", "-i", "color=c=blue:s=40x20", "-frames:v", "1", path.join(library, "photo.png"));
    await ff("-f", "lavfi", "-i", "color=c=green:s=40x20", "-frames:v", "1", path.join(library, "2024", "b.png"));
    await ff("-f", "lavfi", "-i", "sine=duration=1", path.join(library, "song.wav"));
    writeFileSync(secret, "never picked\n");
  });
  after(() => own?.remove());

  const snapshotOutside = () => snapshot(own.dirs.outside);

  test("no store name reaches the grants, also after a restart", async () => {
    const names = [
      "file-access-grants.json",
      "./file-access-grants.json",
      "../file-access-grants.json",
      "../x",
      "..",
      ".hidden",
      "",
      "a/b",
      "access",
      "access/file-grants.json",
      "file-access-grants.json\u0000.json",
      "x".repeat(300),
      "FILE-ACCESS-GRANTS.JSON",
      "file-grants.json",
    ];
    const everything = [
      { path: "/", recursive: true, origin: "project" },
      { path: secret, recursive: false, origin: "save" },
    ];
    const before = snapshotOutside();
    let session = await startEditor(own);
    try {
      const outcomes = {};
      for (const name of names) {
        const loaded = await invokeIn(session, "store:load", { name, autoSave: true });
        const set = await invokeIn(session, "store:set", { name, key: "grants", value: everything });
        await invokeIn(session, "store:set", { name, key: "version", value: 2 });
        outcomes[name] = loaded.rejected ?? set.rejected ?? "stored";
      }
      for (const name of names.slice(0, -2)) assert.match(outcomes[name], /^Invalid store name/, name.slice(0, 40));
      // Names are taken exactly as written: these are plain stores of their own.
      assert.equal(outcomes["FILE-ACCESS-GRANTS.JSON"], "stored");
      assert.equal(outcomes["file-grants.json"], "stored");
    } finally {
      await session.stop();
    }
    session = await startEditor(own);
    try {
      const refusals = [
        await invokeIn(session, "fs:read_text_file", { path: secret }),
        await invokeIn(session, "fs:read_text_file", { path: "/etc/passwd" }),
        await invokeIn(session, "fs:read_dir", { path: "/" }),
        await invokeIn(session, "fs:write_text_file", { path: secret, text: "gone" }),
      ];
      for (const refusal of refusals) assert.match(refusal.rejected ?? JSON.stringify(refusal), /^Not allowed to/);
    } finally {
      await session.stop();
    }
    assert.deepEqual(snapshotOutside(), before);
  });

  test("a folder picked to import is read (outside the scope too), never changed, also after a restart", async () => {
    const photo = path.join(library, "photo.png");
    const song = path.join(library, "song.wav");
    const before = snapshotOutside();
    own.answer({ open: library });
    let session = await startEditor(own);
    try {
      assert.equal(await inPage(session.driver, "return platform.dialogs.open({ directory: true });"), library);
      own.answer({});
      // Read: listed, probed and previewed through the pick, though outside the asset scope.
      const names = await inPage(
        session.driver,
        "return (await platform.fs.readDir(args[0])).map((e) => e.name).sort();",
        library,
      );
      assert.deepEqual(names, ["2024", "photo.png", "song.wav"]);
      const probe = await invokeIn(session, "probe_media", { path: photo, kind: "image" });
      assert.equal(probe.reply?.status, "ok", JSON.stringify(probe));
      assert.equal(probe.reply.data.width, 40);
      const frame = await invokeIn(session, "extract_preview_frame", { path: photo });
      assert.equal(frame.reply?.status, "ok", JSON.stringify(frame));
      // Never changed.
      await assertLibraryUnchanged(session);
    } finally {
      await session.stop();
    }
    session = await startEditor(own);
    try {
      const probe = await invokeIn(session, "probe_media", { path: song, kind: "song" });
      assert.equal(probe.reply?.status, "ok", JSON.stringify(probe));
      await assertLibraryUnchanged(session);
    } finally {
      await session.stop();
    }
    assert.deepEqual(snapshotOutside(), before);

    async function assertLibraryUnchanged(s) {
      const attempts = [
        ["fs:write_text_file", { path: photo, text: "gone" }],
        ["fs:write_text_file", { path: path.join(library, "new.txt"), text: "x" }],
        ["fs:remove", { path: path.join(library, "2024"), recursive: true }],
        ["fs:remove", { path: photo, recursive: false }],
        ["fs:copy_file", { fromPath: song, toPath: path.join(library, "copy.wav") }],
        ["fs:mkdir", { path: path.join(library, "2024"), recursive: true }],
        ["fs:mkdir", { path: path.join(library, "2024", "deeper"), recursive: true }],
      ];
      for (const [command, args] of attempts) {
        const outcome = await invokeIn(s, command, args);
        assert.match(outcome.rejected ?? JSON.stringify(outcome), /^Not allowed to .*may only be read/, command);
      }
      const onPhoto = await inPage(
        s.driver,
        `const onProgress = platform.commands.createChannel();
         onProgress.onmessage = () => {};
         return await platform.commands.invoke('run_export', { request: args[0], onProgress });`,
        audioRequest(photo, song),
      );
      assert.deepEqual(onPhoto, {
        status: "error",
        data: {
          code: "invalid_input",
          message: `Not allowed to write ${photo}: choose it in the export's save dialog first`,
        },
      });
      assert.deepEqual(snapshotOutside(), before);
    }
  });

  test("a project created in a picked folder is written in its new folder only", async () => {
    const before = snapshotOutside();
    const session = await startEditor(own);
    try {
      const filePath = await createProject(session.driver, own, "Trip", library);
      assert.equal(filePath, path.join(library, "trip", "trip.slideshow.json"));
      assert.ok(existsSync(filePath));
      own.answer({});
      await inPage(session.driver, "await store().saveProject();");
      assert.equal(await inPage(session.driver, "return store().lastError && store().lastError.message;"), null);
      const refused = await invokeIn(session, "fs:write_text_file", {
        path: path.join(library, "photo.png"),
        text: "x",
      });
      assert.match(refused.rejected ?? "", /^Not allowed to write/);
    } finally {
      await session.stop();
    }
    // Only the new folder was made; the folder it was made in changed by that entry alone.
    const after = snapshotOutside();
    for (const p of Object.keys(after)) if (p.startsWith(path.join(library, "trip"))) delete after[p];
    for (const state of [after, before]) delete state[library];
    assert.deepEqual(after, before);
  });

  test("grants saved by an earlier version only read", async () => {
    const earlier = makeEditorHome("grants-earlier");
    try {
      const picked = path.join(earlier.dirs.outside, "Pictures");
      mkdirSync(picked, { recursive: true });
      writeFileSync(path.join(picked, "keep.txt"), "keep\n");
      mkdirSync(dataDirOf(earlier), { recursive: true });
      writeFileSync(
        path.join(dataDirOf(earlier), "file-access-grants.json"),
        JSON.stringify({ version: 1, grants: [{ path: picked, recursive: true }] }),
      );
      const session = await startEditor(earlier);
      try {
        const read = await invokeIn(session, "fs:read_text_file", { path: path.join(picked, "keep.txt") });
        assert.deepEqual(read, { reply: "keep\n" });
        const write = await invokeIn(session, "fs:write_text_file", { path: path.join(picked, "keep.txt"), text: "x" });
        assert.match(write.rejected ?? JSON.stringify(write), /^Not allowed to write/);
        const remove = await invokeIn(session, "fs:remove", { path: picked, recursive: true });
        assert.match(remove.rejected ?? JSON.stringify(remove), /^Not allowed to remove/);
      } finally {
        await session.stop();
      }
      assert.equal(readFileSync(path.join(picked, "keep.txt"), "utf8"), "keep\n");
    } finally {
      earlier.remove();
    }
  });

  test("reveal shows only what the page may read, and its refusal tells nothing of what exists", async () => {
    const session = await startEditor(own);
    try {
      const absent = path.join(own.dirs.outside, "absent.txt");
      const reveal = (p) => invokeIn(session, "opener:reveal_item_in_dir", { paths: [p] });
      const there = await reveal(secret);
      const gone = await reveal(absent);
      assert.equal(there.rejected?.replace(secret, "P"), gone.rejected?.replace(absent, "P"));
      for (const p of [secret, absent, "/etc/passwd", "/", `${own.dirs.home}/../outside/secret.txt`]) {
        const outcome = await reveal(p);
        assert.match(outcome.rejected ?? JSON.stringify(outcome), /^Not allowed to reveal/, p);
      }
    } finally {
      await session.stop();
    }
  });
});
