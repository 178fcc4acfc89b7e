// The platform plug-ins in the real app: file grants through the dialogs and
// across restarts, the key-value store, notifications and reveal against
// stand-in desktop services, the window's close request, restart, and an
// update installed from a loopback server.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

const harness = await import("../lib/app.mjs");
const { makeAppHome, startSession, inPage, copyExecutable } = await import("../lib/plugin_session.mjs");

const skip = false;
const binary = harness.binary;
const standinBinary =
  process.env.TESSAVOLTA_BUS_STANDIN ??
  (harness ? path.join(harness.repoRoot, "build", "tests", "plugins", "tessavolta_bus_standin") : "");

function expectValue(result) {
  assert.ok(!("error" in result) || result.error === undefined, `page call failed: ${result.error}`);
  return result.value;
}

async function sleep(ms) {
  await new Promise((r) => setTimeout(r, ms));
}

/** Starts the stand-in services; resolves once they own their names. */
async function startStandin(logFile, ...services) {
  const child = spawn(standinBinary, [logFile, ...services], { stdio: ["ignore", "inherit", "inherit"] });
  for (let i = 0; i < 200; i++) {
    if (existsSync(logFile) && readFileSync(logFile, "utf8").includes("ready")) break;
    await sleep(25);
  }
  return {
    log: () => readFileSync(logFile, "utf8"),
    stop: async () => {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
    },
  };
}

async function busOwnerPid(name) {
  try {
    const { stdout } = await run("gdbus", [
      "call",
      "--session",
      "--dest",
      "org.freedesktop.DBus",
      "--object-path",
      "/org/freedesktop/DBus",
      "--method",
      "org.freedesktop.DBus.GetConnectionUnixProcessID",
      name,
    ]);
    return Number(/uint32 (\d+)/.exec(stdout)[1]);
  } catch {
    return null;
  }
}

async function busOwnerName(name) {
  try {
    const { stdout } = await run("gdbus", [
      "call",
      "--session",
      "--dest",
      "org.freedesktop.DBus",
      "--object-path",
      "/org/freedesktop/DBus",
      "--method",
      "org.freedesktop.DBus.GetNameOwner",
      name,
    ]);
    return /'([^']+)'/.exec(stdout)[1];
  } catch {
    return null;
  }
}

async function waitUntil(what, check, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const APP_BUS_NAME = "com.tessavolta.app";

// The driver's session ends with the process image it was talking to.
async function relaunchFromPage(app) {
  expectValue(await inPage(app.driver, "return true;")); // the page's platform is up
  await app.driver
    .executeScript("window.__tessavoltaTest.getPlatform().process.relaunch(); return null;")
    .catch(() => {});
}

// After a restart the driver has lost its session; end the new run directly.
async function stopRelaunched(app) {
  const pid = await busOwnerPid(APP_BUS_NAME);
  if (pid) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // already gone
    }
    await waitUntil("the restarted app to end", async () => !(await busOwnerPid(APP_BUS_NAME)), 10000).catch(() => {});
  }
  await app.stop();
}

describe("file grants and the store", { skip }, () => {
  let home;
  before(() => {
    home = makeAppHome();
  });
  after(() => home?.remove());

  test(
    "a folder is reachable only once picked, also after a restart, and stored values survive",
    { timeout: 90000 },
    async () => {
      const media = path.join(home.dirs.home, "Pictures", "trip");
      mkdirSync(media, { recursive: true });
      writeFileSync(path.join(media, "beach.jpg"), "jpg");
      const answers = path.join(home.dirs.root, "dialog-answers.json");
      writeFileSync(answers, JSON.stringify({ open: media }));
      const env = { TESSAVOLTA_DIALOG_RESPONSES: answers };

      let app = await startSession({ binary, dirs: home.dirs, env });
      try {
        const refused = await inPage(app.driver, "return p.fs.readDir(args[0]);", media);
        assert.match(refused.error ?? "", /Not allowed to read the folder/);
        // Metadata is open to the whole asset scope, contents are not.
        assert.equal(expectValue(await inPage(app.driver, "return p.fs.exists(args[0]);", media)), true);

        const picked = expectValue(await inPage(app.driver, "return p.dialogs.open({ directory: true });"));
        assert.equal(picked, media);
        const names = expectValue(
          await inPage(app.driver, "return (await p.fs.readDir(args[0])).map((e) => e.name);", media),
        );
        assert.deepEqual(names, ["beach.jpg"]);

        expectValue(
          await inPage(
            app.driver,
            `const s = await p.stores.load("e2e-settings.json", { defaults: { theme: "dark" }, autoSave: true });
           await s.set("recent", ["/a/show.slideshow.json"]);`,
          ),
        );
      } finally {
        await app.stop();
      }

      writeFileSync(answers, JSON.stringify({})); // no more picks
      app = await startSession({ binary, dirs: home.dirs, env });
      try {
        const names = expectValue(
          await inPage(app.driver, "return (await p.fs.readDir(args[0])).map((e) => e.name);", media),
        );
        assert.deepEqual(names, ["beach.jpg"]);
        const stored = expectValue(
          await inPage(
            app.driver,
            `const s = await p.stores.load("e2e-settings.json", { defaults: { theme: "dark" }, autoSave: true });
           return [await s.get("recent"), await s.get("theme"), (await s.get("missing")) === undefined];`,
          ),
        );
        assert.deepEqual(stored, [["/a/show.slideshow.json"], "dark", true]);
        // A cancelled dialog grants nothing.
        assert.equal(expectValue(await inPage(app.driver, "return p.dialogs.open({ directory: true });")), null);
        const outside = await inPage(
          app.driver,
          "return p.fs.readTextFile(args[0]);",
          path.join(home.dirs.outside, "x"),
        );
        assert.match(outside.error ?? "", /Not allowed to read/);
      } finally {
        await app.stop();
      }
    },
  );
});

describe("desktop services", { skip }, () => {
  let home;
  let app;
  before(async () => {
    home = makeAppHome();
    app = await startSession({ binary, dirs: home.dirs });
  });
  after(async () => {
    await app?.stop();
    home?.remove();
  });

  test("notifications are allowed only with a notification service, and reach it", { timeout: 90000 }, async () => {
    assert.equal(expectValue(await inPage(app.driver, "return p.notifications.isPermissionGranted();")), false);
    assert.equal(expectValue(await inPage(app.driver, "return p.notifications.requestPermission();")), "denied");

    const standin = await startStandin(path.join(home.dirs.root, "notifications.log"), "--notifications");
    try {
      assert.equal(expectValue(await inPage(app.driver, "return p.notifications.isPermissionGranted();")), true);
      expectValue(
        await inPage(
          app.driver,
          'return p.notifications.sendNotification({ title: "Export complete", body: "show.mp4" });',
        ),
      );
      const log = standin.log();
      assert.match(log, /Notify\t\('Tessavolta', 0, '', 'Export complete', 'show\.mp4'/);
    } finally {
      await standin.stop();
    }
  });

  test("reveal asks the file manager to show the item", { timeout: 90000 }, async () => {
    const file = path.join(home.dirs.home, "Videos", "show.mp4");
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, "mp4");
    const standin = await startStandin(path.join(home.dirs.root, "files.log"), "--file-manager");
    try {
      expectValue(await inPage(app.driver, "return p.opener.revealItemInDir(args[0]);", file));
      assert.match(standin.log(), new RegExp(`ShowItems\\t\\(\\['file://${file.replace(/[.]/g, "\\.")}'\\]`));
    } finally {
      await standin.stop();
    }
    const missing = await inPage(app.driver, "return p.opener.revealItemInDir(args[0]);", file + ".gone");
    assert.match(missing.error ?? "", /does not exist/);
    const url = await inPage(app.driver, 'return p.opener.openUrl("file:///etc/passwd");');
    assert.match(url.error ?? "", /Not allowed to open/);
  });
});

describe("the window's close request", { skip }, () => {
  let home;
  before(() => {
    home = makeAppHome();
  });
  after(() => home?.remove());

  test("a handler can keep the window open; otherwise it closes", { timeout: 90000 }, async () => {
    const app = await startSession({ binary, dirs: home.dirs });
    try {
      expectValue(
        await inPage(
          app.driver,
          `window.__closeRequests = 0;
           window.__keepOpen = true;
           await p.window.onCloseRequested((event) => {
             window.__closeRequests += 1;
             if (window.__keepOpen) event.preventDefault();
           });`,
        ),
      );
      await harness.activateMenuAction("quit");
      await waitUntil(
        "the close request",
        async () => (await app.driver.executeScript("return window.__closeRequests")) >= 1,
      );
      await sleep(300);
      assert.equal(await app.driver.executeScript("return document.title"), "Tessavolta");

      const before = await busOwnerName(APP_BUS_NAME);
      assert.ok(before, "the app is on the session bus");
      await app.driver.executeScript("window.__keepOpen = false;");
      await harness.activateMenuAction("quit");
      await waitUntil("the app to end", async () => (await busOwnerName(APP_BUS_NAME)) !== before);
    } finally {
      await app.stop();
    }
  });
});

describe("restart and update", { skip }, () => {
  let home;
  let server;
  before(() => {
    home = makeAppHome();
  });
  after(async () => {
    server?.closeAllConnections();
    await new Promise((r) => (server ? server.close(r) : r()));
    home?.remove();
  });

  test("restart brings the app back in the same process", { timeout: 90000 }, async () => {
    const app = await startSession({ binary, dirs: home.dirs });
    try {
      const pid = await waitUntil("the app on the bus", () => busOwnerPid(APP_BUS_NAME));
      const owner = await busOwnerName(APP_BUS_NAME);
      await relaunchFromPage(app);
      const next = await waitUntil("the app to come back", async () => {
        const name = await busOwnerName(APP_BUS_NAME);
        return name && name !== owner ? name : null;
      });
      assert.ok(next);
      assert.equal(await busOwnerPid(APP_BUS_NAME), pid);
    } finally {
      await stopRelaunched(app);
    }
  });

  test("a signed update is installed and restarted into; a bad one changes nothing", { timeout: 90000 }, async () => {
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
    const app = await startSession({ binary: installed, dirs: home.dirs, env });
    try {
      const install = `const u = await p.updater.check();
        if (!u) return "no update";
        const events = [];
        try { await u.downloadAndInstall((e) => events.push(e.event)); } finally { await u.close(); }
        return [u.version, events];`;
      const refused = await inPage(app.driver, install);
      assert.match(refused.error ?? "", /signature does not match/);
      assert.deepEqual(readFileSync(installed), before);

      signature = goodSignature;
      const [version, events] = expectValue(await inPage(app.driver, install));
      assert.equal(version, "99.0.0");
      assert.equal(events[0], "Started");
      assert.equal(events.at(-1), "Finished");
      assert.equal(readFileSync(installed, "utf8"), readFileSync(release, "utf8"));

      const owner = await busOwnerName(APP_BUS_NAME);
      await relaunchFromPage(app);
      await waitUntil("the restart into the update", () => existsSync(marker));
      await waitUntil("the updated app on the bus", async () => {
        const name = await busOwnerName(APP_BUS_NAME);
        return name && name !== owner;
      });
    } finally {
      await stopRelaunched(app);
    }
  });
});
