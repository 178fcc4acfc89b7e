// Sessions of the real app for the plug-in tests: unlike a one-off start,
// these keep the app's home (and so its data folder) across restarts, take
// extra environment (scripted dialog answers, a test update server), and can
// run the app from a copy of its executable.

import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchUnderDriver } from "./app.mjs";

// A helper process of the app that is still shutting down may write into the
// temporary home while it is removed; a leftover temporary folder is no failure.
function removeQuietly(root) {
  try {
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (error) {
    console.log(`left ${root} behind: ${error.message}`);
  }
}

/** A home for the app that outlives its runs. */
export function makeAppHome() {
  const root = mkdtempSync(path.join(os.tmpdir(), "tessavolta-e2e-plugins-"));
  const dirs = {
    root,
    home: path.join(root, "home"),
    temp: path.join(root, "temp"),
    outside: path.join(root, "outside"),
    bin: path.join(root, "bin"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  // The app may still be writing its caches while it ends: retry.
  return { dirs, remove: () => removeQuietly(root) };
}

/** Copies the executable into the home, for tests that replace it. */
export function copyExecutable(binary, dirs, name = "tessavolta") {
  const copy = path.join(dirs.bin, name);
  copyFileSync(binary, copy);
  return copy;
}

/** Starts one run of the app in `dirs` under WebKitWebDriver. */
export function startSession({ binary, dirs, env = {} }) {
  return launchUnderDriver({ binary, dirs, env });
}

/**
 * Runs `body` in the page with the platform as `p` and answers what it
 * returns; a rejection comes back as {error: message}.
 */
export async function inPage(driver, body, ...args) {
  const script = `
    const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    const wait = async () => {
      for (let i = 0; i < 200 && !window.__tessavoltaTest; i++) await new Promise((r) => setTimeout(r, 25));
      return window.__tessavoltaTest.getPlatform();
    };
    wait()
      .then((p) => (async (p, ...args) => { ${body} })(p, ...args))
      .then((value) => done({ value: value === undefined ? null : value }),
            (error) => done({ error: String(error && error.message ? error.message : error) }));`;
  return driver.executeAsyncScript(script, ...args);
}
