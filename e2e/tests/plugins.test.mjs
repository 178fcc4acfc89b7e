// The platform plug-ins in the real app: file grants through the dialogs and
// across restarts, the key-value store, notifications and reveal against
// stand-in desktop services, restart, and an update installed from a
// loopback server. (The window's close request has its own file.)

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import {
  binary,
  busOwnerName,
  busOwnerPid,
  copyExecutable,
  inPage,
  makeHome,
  repoRoot,
  run,
  startSession,
  waitUntil,
} from "../lib/harness.mjs";

const standinBinary =
  process.env.TESSAVOLTA_BUS_STANDIN ?? path.join(repoRoot, "build", "tests", "plugins", "tessavolta_bus_standin");

/** Starts the stand-in services; resolves once they own their names. */
async function startStandin(logFile, ...services) {
  const child = spawn(standinBinary, [logFile, ...services], { stdio: ["ignore", "inherit", "inherit"] });
  const exited = new Promise((r) => child.once("exit", r));
  await waitUntil(
    "the stand-in services",
    () => existsSync(logFile) && readFileSync(logFile, "utf8").includes("ready"),
  );
  return {
    log: () => readFileSync(logFile, "utf8"),
    stop: async () => {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

// The driver's session ends with the process image it was talking to.
async function relaunchFromPage(app) {
  await inPage(app.driver, "return true;"); // the page's platform is up
  await app.driver
    .executeScript("window.__tessavoltaTest.getPlatform().process.relaunch(); return null;")
    .catch(() => {});
}

// After a restart the driver has lost its session; end the new run directly.
async function stopRelaunched(app) {
  const pid = await busOwnerPid();
  if (pid) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // already gone
    }
    await waitUntil("the restarted app to end", async () => !(await busOwnerPid())).catch(() => {});
  }
  await app.stop();
}

describe("file grants and the store", () => {
  let home;
  before(() => {
    home = makeHome("plugins");
  });
  after(() => home?.remove());

  test("a folder is reachable only once picked, also after a restart, and stored values survive", async () => {
    const media = path.join(home.dirs.home, "Pictures", "trip");
    mkdirSync(media, { recursive: true });
    writeFileSync(path.join(media, "beach.jpg"), "jpg");
    home.answer({ open: media });

    let app = await startSession(home);
    try {
      await assert.rejects(
        inPage(app.driver, "return platform.fs.readDir(args[0]);", media),
        /Not allowed to read the folder/,
      );
      // Metadata is open to the whole asset scope, contents are not.
      assert.equal(await inPage(app.driver, "return platform.fs.exists(args[0]);", media), true);

      const picked = await inPage(app.driver, "return platform.dialogs.open({ directory: true });");
      assert.equal(picked, media);
      const names = await inPage(app.driver, "return (await platform.fs.readDir(args[0])).map((e) => e.name);", media);
      assert.deepEqual(names, ["beach.jpg"]);

      await inPage(
        app.driver,
        `const s = await platform.stores.load("e2e-settings.json", { defaults: { theme: "dark" }, autoSave: true });
           await s.set("recent", ["/a/show.slideshow.json"]);`,
      );
    } finally {
      await app.stop();
    }

    home.answer({}); // no more picks
    app = await startSession(home);
    try {
      const names = await inPage(app.driver, "return (await platform.fs.readDir(args[0])).map((e) => e.name);", media);
      assert.deepEqual(names, ["beach.jpg"]);
      const stored = await inPage(
        app.driver,
        `const s = await platform.stores.load("e2e-settings.json", { defaults: { theme: "dark" }, autoSave: true });
           return [await s.get("recent"), await s.get("theme"), (await s.get("missing")) === undefined];`,
      );
      assert.deepEqual(stored, [["/a/show.slideshow.json"], "dark", true]);
      // A cancelled dialog grants nothing.
      assert.equal(await inPage(app.driver, "return platform.dialogs.open({ directory: true });"), null);
      await assert.rejects(
        inPage(app.driver, "return platform.fs.readTextFile(args[0]);", path.join(home.dirs.outside, "x")),
        /Not allowed to read/,
      );
    } finally {
      await app.stop();
    }
  });
});

describe("desktop services", () => {
  let home;
  let app;
  before(async () => {
    home = makeHome("plugins");
    app = await startSession(home);
  });
  after(async () => {
    await app?.stop();
    home?.remove();
  });

  test("notifications are allowed only with a notification service, and reach it", async () => {
    assert.equal(await inPage(app.driver, "return platform.notifications.isPermissionGranted();"), false);
    assert.equal(await inPage(app.driver, "return platform.notifications.requestPermission();"), "denied");

    const standin = await startStandin(path.join(home.dirs.root, "notifications.log"), "--notifications");
    try {
      assert.equal(await inPage(app.driver, "return platform.notifications.isPermissionGranted();"), true);
      await inPage(
        app.driver,
        'return platform.notifications.sendNotification({ title: "Export complete", body: "show.mp4" });',
      );
      const log = standin.log();
      assert.match(log, /Notify\t\('Tessavolta', 0, '', 'Export complete', 'show\.mp4'/);
    } finally {
      await standin.stop();
    }
  });

  test("reveal asks the file manager to show the item", async () => {
    const file = path.join(home.dirs.home, "Videos", "show.mp4");
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, "mp4");
    const standin = await startStandin(path.join(home.dirs.root, "files.log"), "--file-manager");
    try {
      await inPage(app.driver, "return platform.opener.revealItemInDir(args[0]);", file);
      assert.match(standin.log(), new RegExp(`ShowItems\\t\\(\\['file://${file.replace(/[.]/g, "\\.")}'\\]`));
    } finally {
      await standin.stop();
    }
    await assert.rejects(
      inPage(app.driver, "return platform.opener.revealItemInDir(args[0]);", file + ".gone"),
      /does not exist/,
    );
    await assert.rejects(
      inPage(app.driver, 'return platform.opener.openUrl("file:///etc/passwd");'),
      /Not allowed to open/,
    );
  });
});

describe("restart and update", () => {
  let home;
  let server;
  before(() => {
    home = makeHome("plugins");
  });
  after(async () => {
    server?.closeAllConnections();
    await new Promise((r) => (server ? server.close(r) : r()));
    home?.remove();
  });

  test("restart brings the app back in the same process", async () => {
    const app = await startSession(home);
    try {
      const pid = await waitUntil("the app on the bus", () => busOwnerPid());
      const owner = await busOwnerName();
      await relaunchFromPage(app);
      const next = await waitUntil("the app to come back", async () => {
        const name = await busOwnerName();
        return name && name !== owner ? name : null;
      });
      assert.ok(next);
      assert.equal(await busOwnerPid(), pid);
    } finally {
      await stopRelaunched(app);
    }
  });

  test("a signed update is installed and restarted into; a bad one changes nothing", async () => {
    const keys = path.join(home.dirs.root, "keys");
    mkdirSync(keys, { recursive: true });
    await run("minisign", ["-G", "-W", "-p", path.join(keys, "test.pub"), "-s", path.join(keys, "test.key")]);
    const publicKey = readFileSync(path.join(keys, "test.pub"), "utf8");

    // The release: a launcher that leaves a mark and starts the real app.
    const marker = path.join(home.dirs.root, "restarted-into-update");
    const realCopy = copyExecutable(binary, home.dirs, "tessavolta-real");
    const release = path.join(home.dirs.root, "release.sh");
    writeFileSync(release, `#!/bin/sh\necho updated > '${marker}'\nexec '${realCopy}' "$@"\n`);
    chmodSync(release, 0o755);
    await run("minisign", ["-S", "-s", path.join(keys, "test.key"), "-m", release, "-x", `${release}.minisig`]);
    const goodSignature = readFileSync(`${release}.minisig`, "utf8");
    writeFileSync(path.join(home.dirs.root, "other.bin"), "not the release");
    await run("minisign", ["-S", "-s", path.join(keys, "test.key"), "-m", path.join(home.dirs.root, "other.bin")]);
    const badSignature = readFileSync(path.join(home.dirs.root, "other.bin.minisig"), "utf8");

    let signature = badSignature;
    server = http.createServer((req, res) => {
      const base = `http://127.0.0.1:${server.address().port}`;
      if (req.url === "/api/desktop/latest.json") {
        res.setHeader("Content-Type", "application/json");
        res.end(
          JSON.stringify({
            version: "99.0.0",
            notes: "Test release",
            pub_date: "2026-12-01T00:00:00Z",
            platforms: {
              [`linux-${process.arch === "x64" ? "x86_64" : process.arch}`]: { url: `${base}/app`, signature },
            },
          }),
        );
      } else if (req.url === "/app") {
        res.end(readFileSync(release));
      } else {
        res.statusCode = 404;
        res.end();
      }
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));

    const installed = copyExecutable(binary, home.dirs);
    const before = readFileSync(installed);
    const env = {
      TESSAVOLTA_TEST_UPDATE_ENDPOINT: `http://127.0.0.1:${server.address().port}/api/desktop/latest.json`,
      TESSAVOLTA_TEST_UPDATE_PUBLIC_KEY: publicKey,
      TESSAVOLTA_TEST_UPDATE_ALLOW_LOOPBACK_HTTP: "1",
    };
    const app = await startSession(home, { binary: installed, env });
    try {
      const install = `const u = await platform.updater.check();
        if (!u) return "no update";
        const events = [];
        try { await u.downloadAndInstall((e) => events.push(e.event)); } finally { await u.close(); }
        return [u.version, events];`;
      await assert.rejects(inPage(app.driver, install), /signature does not match/);
      assert.deepEqual(readFileSync(installed), before);

      signature = goodSignature;
      const [version, events] = await inPage(app.driver, install);
      assert.equal(version, "99.0.0");
      assert.equal(events[0], "Started");
      assert.equal(events.at(-1), "Finished");
      assert.equal(readFileSync(installed, "utf8"), readFileSync(release, "utf8"));

      const owner = await busOwnerName();
      await relaunchFromPage(app);
      await waitUntil("the restart into the update", () => existsSync(marker));
      await waitUntil("the updated app on the bus", async () => {
        const name = await busOwnerName();
        return name && name !== owner;
      });
    } finally {
      await stopRelaunched(app);
    }
  });
});
