// Starts the real executable under WebKitWebDriver and hands out a session.
// The app runs with its own home and temporary folders, so what it may and may
// not load is known to the tests.

import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { Builder } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");
export const binary = process.env.TESSAVOLTA_BIN ?? path.join(repoRoot, "build", "src", "platform", "tessavolta");
export const driverBinary = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

export const run = promisify(execFile);

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function waitForDriver(port, deadline) {
  while (Date.now() < deadline) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("WebKitWebDriver did not start");
}

/**
 * Starts the app. Answers {driver, dirs, stop}. `dirs` holds the app's home,
 * its temporary folder and a folder outside its asset scope.
 */
export async function startApp() {
  const root = mkdtempSync(path.join(os.tmpdir(), "tessavolta-e2e-"));
  const dirs = {
    root,
    home: path.join(root, "home"),
    temp: path.join(root, "temp"),
    outside: path.join(root, "outside"),
  };
  for (const d of [dirs.home, dirs.temp, dirs.outside]) mkdirSync(d, { recursive: true });

  await busNameReleased(Date.now() + 30000);
  const session = await launchUnderDriver({ binary, dirs });

  async function stop() {
    await session.stop();
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch {
      // a late writer (the web process's caches); the folder is temporary anyway
    }
  }

  return { driver: session.driver, dirs, stop, log: session.log };
}

/**
 * Starts `binary` for automation under its own WebKitWebDriver, with `dirs.home`
 * and `dirs.temp` as its home and temporary folder and `env` on top. Answers
 * {driver, stop, log}; `stop` ends the session and the driver.
 */
export async function launchUnderDriver({ binary, dirs, env = {} }) {
  const port = await freePort();
  const fullEnv = {
    ...process.env,
    HOME: dirs.home,
    TMPDIR: dirs.temp,
    XDG_CONFIG_HOME: path.join(dirs.home, ".config"),
    XDG_DATA_HOME: path.join(dirs.home, ".local", "share"),
    XDG_CACHE_HOME: path.join(dirs.home, ".cache"),
    ...env,
  };
  const service = spawn(driverBinary, [`--port=${port}`], { env: fullEnv, stdio: ["ignore", "pipe", "pipe"] });
  const log = [];
  service.stdout.on("data", (d) => log.push(String(d)));
  service.stderr.on("data", (d) => log.push(String(d)));
  await waitForDriver(port, Date.now() + 15000);
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "Tessavolta",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    })
    .build();

  async function stop() {
    try {
      await driver.quit();
    } catch {
      // the app may already be gone
    }
    service.kill("SIGTERM");
    await new Promise((r) => (service.exitCode !== null ? r() : service.once("exit", r)));
  }
  return { driver, stop, log };
}

// A run of the app holds its name on the session bus; the next one must wait
// until the previous one has gone, or it would hand itself over to it.
export async function busNameReleased(deadline) {
  while (Date.now() < deadline) {
    try {
      const { stdout } = await run("gdbus", [
        "call",
        "--session",
        "--dest",
        "org.freedesktop.DBus",
        "--object-path",
        "/org/freedesktop/DBus",
        "--method",
        "org.freedesktop.DBus.NameHasOwner",
        "com.tessavolta.app",
      ]);
      if (stdout.includes("false")) return;
    } catch {
      return; // no session bus: nothing can hold the name
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("a previous run of the app still holds its bus name");
}

/** Chooses a menu item through the application's action on the session bus. */
export async function activateMenuAction(id) {
  await run("gdbus", [
    "call",
    "--session",
    "--dest",
    "com.tessavolta.app",
    "--object-path",
    "/com/tessavolta/app",
    "--method",
    "org.gtk.Actions.Activate",
    id,
    "[]",
    "{}",
  ]);
}

/** Waits until `script` answers a truthy value in the page. */
export async function waitFor(driver, script, timeoutMs = 10000, ...args) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await driver.executeScript(script, ...args);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Waits until the page has rendered the application frame. */
export async function waitForStartPage(driver) {
  await waitFor(driver, "return !!(window.__tessavoltaTest && document.querySelector('#root header'));", 30000);
}

/** Runs `body` (an async function body) in the page and answers its result. */
export async function inPage(driver, body, ...args) {
  const result = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const platform = window.__tessavoltaTest.getPlatform();
     (async (platform, ...args) => { ${body} })(platform, ...args).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, message: String(error && error.message || error) }));`,
    ...args,
  );
  if (!result.ok) throw new Error(`in page: ${result.message}`);
  return result.value;
}
