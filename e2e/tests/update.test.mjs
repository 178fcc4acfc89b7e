// The update flow in the real app against a loopback update server and a key
// made for this run. The app runs from a copy of the built executable, since
// an update replaces the program it runs from; the release on offer is that
// copy with its version text moved one minor version on.
//
// Test runs may point the updater at their own server and key only in a
// process started for automation; the shipped settings stay as built.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  activateMenuAction,
  binary,
  busNameReleased,
  inPage,
  launchUnderDriver,
  waitFor,
  waitForStartPage,
} from "../lib/app.mjs";
import { attachDriver, executableOf, processesRunning, startAppForAttach } from "../lib/attached_session.mjs";
import { byText, makeEditorHome, storeCall, storeWait } from "../lib/editor_session.mjs";
import { makeSigningKey, nextMinor, startUpdateServer, writeReleaseWithVersion } from "../lib/update_server.mjs";

let home;
let server;
let key;
let stranger;
let installed;
let builtVersion;
let next;
let release;

const sha = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

function updaterEnv() {
  return {
    TESSAVOLTA_TEST_UPDATE_ENDPOINT: server.endpoint,
    TESSAVOLTA_TEST_UPDATE_PUBLIC_KEY: key.publicKey,
    TESSAVOLTA_TEST_UPDATE_ALLOW_LOOPBACK_HTTP: "1",
    TESSAVOLTA_DIALOG_RESPONSES: home.answers,
  };
}

async function startInstalled() {
  await busNameReleased(Date.now() + 30000);
  const session = await launchUnderDriver({ binary: installed, dirs: home.dirs, env: updaterEnv() });
  await waitForStartPage(session.driver);
  return session;
}

/** Waits until the launch check has asked the server (its answer is handled right after). */
async function launchCheckAsked(before) {
  const deadline = Date.now() + 30000;
  while (server.manifestRequests() <= before) {
    if (Date.now() > deadline) throw new Error("the launch check never reached the server");
    await new Promise((r) => setTimeout(r, 50));
  }
}

const dialogText = (driver, label) =>
  waitFor(
    driver,
    `const d = document.querySelector('[role=dialog][aria-label="${label}"]'); return d && d.textContent;`,
    30000,
  );
const dialogCount = (driver) => driver.executeScript("return document.querySelectorAll('[role=dialog]').length;");
const toastText = (driver, role) =>
  waitFor(
    driver,
    `const t = document.querySelector('[aria-label=Notifications] [role=${role}] p'); return t && t.textContent;`,
    30000,
  );

before(async () => {
  home = makeEditorHome("update");
  const keys = path.join(home.dirs.root, "keys");
  const bin = path.join(home.dirs.root, "install");
  const releases = path.join(home.dirs.root, "releases");
  for (const d of [keys, bin, releases]) mkdirSync(d, { recursive: true });
  key = makeSigningKey(keys, "test");
  stranger = makeSigningKey(keys, "stranger");
  installed = path.join(bin, "tessavolta");
  copyFileSync(binary, installed);
  server = await startUpdateServer();
});
after(async () => {
  await server?.close();
  home?.remove();
});

describe("update flow", () => {
  test("offering the running version: the launch is quiet and the menu says it is up to date", async () => {
    const asked = server.manifestRequests();
    const app = await startInstalled();
    try {
      builtVersion = await inPage(app.driver, "return await platform.app.getVersion();");
      next = nextMinor(builtVersion);
      release = path.join(home.dirs.root, "releases", "tessavolta");
      writeReleaseWithVersion(binary, release, builtVersion, next);
      server.offer(builtVersion, { file: release, signature: key.sign(release) });
      await launchCheckAsked(asked);
      await activateMenuAction("check-for-updates");
      assert.equal(await toastText(app.driver, "status"), `You're up to date (v${builtVersion}).`);
      assert.equal(await dialogCount(app.driver), 0);
    } finally {
      await app.stop();
    }
  });

  test("offering the next version shows it at launch; Later keeps the next launch check quiet", async () => {
    server.offer(next, { file: release, signature: key.sign(release), notes: "Sharper wipes." });
    let asked = server.manifestRequests();
    const app = await startInstalled();
    try {
      const text = await dialogText(app.driver, "Update available");
      assert.match(text, new RegExp(`Tessavolta ${next.replaceAll(".", "\\.")} is ready to install\\.`));
      assert.match(text, /Sharper wipes\./);
      await (await byText(app.driver, "button", "Later")).click();
      await waitFor(app.driver, "return document.querySelectorAll('[role=dialog]').length === 0;");

      // The page starts again in the same run of the program: its launch check stays quiet.
      asked = server.manifestRequests();
      await app.driver.navigate().refresh();
      await waitForStartPage(app.driver);
      await launchCheckAsked(asked);
      // The menu still offers it; only then may a dialog show.
      await activateMenuAction("check-for-updates");
      await dialogText(app.driver, "Update available");
      assert.equal(await dialogCount(app.driver), 1);
    } finally {
      await app.stop();
    }
  });

  test("with an unsaved edit, Update now is blocked until the user decides", async () => {
    server.offer(builtVersion);
    const app = await startInstalled();
    try {
      const d = app.driver;
      const shows = path.join(home.dirs.home, "Shows");
      mkdirSync(shows, { recursive: true });
      home.answer({ open: shows });
      await (await byText(d, "button", "New")).click();
      await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys("Harbour Lights");
      await (await byText(d, "button", "Select parent folder")).click();
      await waitFor(d, `return !!document.querySelector('[role=dialog] span[title="${shows}"]');`);
      await (await byText(d, "button", "Create")).click();
      await storeWait(d, "store().filePath");
      await storeCall(d, "store().updateProjectName('Harbour Lights at Night');");
      await storeWait(d, "store().hasUnsavedChanges");

      server.offer(next, { file: release, signature: key.sign(release) });
      await activateMenuAction("check-for-updates");
      await dialogText(d, "Update available");
      await (await byText(d, "button", "Update now")).click();
      const blocked = await dialogText(d, "Update blocked");
      assert.match(blocked, /Save changes to Harbour Lights at Night before installing an update\./);
      await (await byText(d, "button", "Cancel update")).click();
      await dialogText(d, "Update available");
      assert.equal(sha(installed), sha(binary));
    } finally {
      await app.stop();
    }
  });

  test("a download whose signature does not verify is refused with an error toast", async () => {
    server.offer(next, { file: release, signature: stranger.sign(release) });
    const before = sha(installed);
    const app = await startInstalled();
    try {
      await dialogText(app.driver, "Update available");
      await (await byText(app.driver, "button", "Update now")).click();
      const message = await toastText(app.driver, "alert");
      assert.match(message, /sign|key/i);
      assert.equal(await dialogCount(app.driver), 0);
      assert.equal(sha(installed), before);
      assert.equal(await inPage(app.driver, "return await platform.app.getVersion();"), builtVersion);
    } finally {
      await app.stop();
    }
  });

  test("a signed release installs, the app relaunches into it and reports the new version", async () => {
    server.offer(next, { file: release, signature: key.sign(release) });
    await busNameReleased(Date.now() + 30000);
    const app = await startAppForAttach({ binary: installed, dirs: home.dirs, env: updaterEnv() });
    const exited = new Promise((r) => app.child.once("exit", r));
    let session = null;
    try {
      session = await attachDriver(app.inspectorPort);
      await waitForStartPage(session.driver);
      await dialogText(session.driver, "Update available");
      await (await byText(session.driver, "button", "Update now")).click();

      // The program on disk becomes the release, and the same process runs it.
      const deadline = Date.now() + 60000;
      while (sha(installed) !== sha(release)) {
        if (Date.now() > deadline) throw new Error(`the release was not installed:\n${app.output.join("")}`);
        await new Promise((r) => setTimeout(r, 100));
      }
      await session.detach();
      session = await attachDriver(app.inspectorPort, 60000);
      assert.equal(executableOf(app.child.pid), installed);
      assert.deepEqual(processesRunning(installed), [app.child.pid]);
      await waitForStartPage(session.driver);
      const label = await waitFor(
        session.driver,
        "const t = document.querySelector('[aria-label=\"Application version\"]'); return t && t.textContent;",
        30000,
      );
      assert.equal(label, `Tessavolta v${next}`);
      assert.equal(await inPage(session.driver, "return await platform.app.getVersion();"), next);
    } finally {
      await session?.stop();
      if (app.child.exitCode === null) app.child.kill("SIGTERM");
      await exited;
    }
  });
});
