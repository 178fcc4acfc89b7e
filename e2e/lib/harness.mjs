// Everything the end-to-end tests share: the app's homes, its start under
// WebKitWebDriver, waiting for explicit signals, calls into the page, the
// session bus, the editor's common steps and a stand-in ffmpeg whose export
// runs the test can hold.
//
// No wait here is a guess at how fast the machine is: each one polls for a
// signal (a page value, a file, a bus name) and gives up only after a hang
// guard far beyond any honest run, or, for exports, once progress stalls.

import { execFile, spawn } from "node:child_process";
import {
  chmodSync,
  closeSync,
  constants,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  rmSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { Builder, By, until } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");
export const binary = process.env.TESSAVOLTA_BIN ?? path.join(repoRoot, "build", "src", "platform", "tessavolta");
export const driverBinary = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";
export const screenshotDir = process.env.TESSAVOLTA_E2E_SCREENSHOTS ?? path.join(repoRoot, "build", "e2e-screenshots");
export const APP_BUS_NAME = "com.tessavolta.app";

// Only a hang guard: every wait ends as soon as its signal comes, and a run
// that honestly needs this long on a loaded machine is already broken.
export const HANG_GUARD_MS = 180_000;
// An export fails only when its progress stands still this long.
export const EXPORT_STALL_MS = 120_000;
const POLL_MS = 50;

export const run = promisify(execFile);

/** Runs ffmpeg quietly, overwriting its output: the tests' media maker. */
export function ffmpeg(...args) {
  return run("ffmpeg", ["-v", "error", "-y", ...args]);
}

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// --- waiting for signals ---

/**
 * Polls `check` until it answers a truthy value and answers that value.
 * `what` names the signal in the error when the hang guard ends the wait.
 */
export async function waitUntil(what, check, { timeoutMs = HANG_GUARD_MS, intervalMs = POLL_MS } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

/**
 * Like `waitUntil`, for work that reports progress: the wait goes on as long
 * as `progress()` keeps changing and fails only after it stood still for
 * `stallMs`, whatever the machine's speed.
 */
export async function waitWhileProgressing(what, check, progress, { stallMs = EXPORT_STALL_MS } = {}) {
  let last = JSON.stringify(await progress());
  let lastChange = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    const now = JSON.stringify(await progress());
    if (now !== last) {
      last = now;
      lastChange = Date.now();
    } else if (Date.now() - lastChange > stallMs) {
      throw new Error(`no progress towards ${what} for ${stallMs} ms; last seen ${last}`);
    }
    await sleep(POLL_MS);
  }
}

// --- the app's home ---

// A helper process of the app that is still shutting down (the web process's
// caches) may write into the home while it is removed; a leftover temporary
// folder is no failure.
function removeQuietly(root) {
  try {
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (error) {
    console.log(`left ${root} behind: ${error.message}`);
  }
}

/**
 * A home for the app that outlives its runs: its home and temporary folders,
 * a folder outside its asset scope, a folder for copied executables, and the
 * scripted answers of its file dialogs.
 */
export function makeHome(prefix = "app") {
  const root = mkdtempSync(path.join(os.tmpdir(), `tessavolta-e2e-${prefix}-`));
  const dirs = {
    root,
    home: path.join(root, "home"),
    temp: path.join(root, "temp"),
    outside: path.join(root, "outside"),
    bin: path.join(root, "bin"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  const answers = path.join(root, "dialog-answers.json");
  writeFileSync(answers, "{}");
  return {
    dirs,
    answers,
    /** The next dialogs' answers: {open: path | [paths] | null, save: path | null}. */
    answer: (value) => writeFileSync(answers, JSON.stringify(value)),
    remove: () => removeQuietly(root),
  };
}

/**
 * The home's folders of generated media, `Pictures/<name>` and
 * `Music/<name>`, made with the Shows and Videos folders that projects and
 * exports are saved in.
 */
export function makeMediaFolders(home, name) {
  const photos = path.join(home.dirs.home, "Pictures", name);
  const music = path.join(home.dirs.home, "Music", name);
  for (const d of [photos, music, path.join(home.dirs.home, "Shows"), path.join(home.dirs.home, "Videos")]) {
    mkdirSync(d, { recursive: true });
  }
  return { photos, music };
}

/** Copies the executable into the home, for tests that replace it. */
export function copyExecutable(from, dirs, name = "tessavolta") {
  const copy = path.join(dirs.bin, name);
  copyFileSync(from, copy);
  return copy;
}

// --- starting the app ---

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

async function driverUp(port) {
  try {
    return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
  } catch {
    return false; // not up yet
  }
}

/**
 * Starts `binary` for automation under its own WebKitWebDriver, with the
 * home's folders as its home and temporary folder, its dialog answers, and
 * `env` on top. Answers {driver, stop, log}; `stop` ends the session and the
 * driver.
 */
export async function launchUnderDriver({ binary: executable = binary, dirs, env = {}, args = [] }) {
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
  const exited = new Promise((r) => (service.exitCode !== null ? r() : service.once("exit", r)));
  await waitUntil("WebKitWebDriver to start", () => driverUp(port));
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "Tessavolta",
      "webkitgtk:browserOptions": { binary: executable, args: ["--automation", ...args] },
    })
    .build();
  // Page calls wait for signals of their own; the driver must not cut them short.
  await driver.manage().setTimeouts({ script: HANG_GUARD_MS });

  async function stop() {
    try {
      await driver.quit();
    } catch {
      // the app may already be gone
    }
    service.kill("SIGTERM");
    await exited;
  }
  return { driver, stop, log };
}

/**
 * Starts one run of the app in `home` (see makeHome) once the previous run
 * has left the bus. With `waitForPage` (the default) it answers only once the
 * page shows the application frame.
 */
export async function startSession(
  home,
  { binary: executable = binary, env = {}, args = [], waitForPage = true } = {},
) {
  await busNameReleased();
  const session = await launchUnderDriver({
    binary: executable,
    dirs: home.dirs,
    env: { ...(home.answers ? { TESSAVOLTA_DIALOG_RESPONSES: home.answers } : {}), ...env },
    args,
  });
  if (waitForPage) await waitForStartPage(session.driver);
  return session;
}

/** A one-off run in a home of its own, removed by `stop`. Answers {driver, dirs, stop, log, home}. */
export async function startApp(options = {}) {
  const home = makeHome(options.prefix);
  let session;
  try {
    session = await startSession(home, options);
  } catch (error) {
    home.remove();
    throw error;
  }
  return {
    ...session,
    home,
    dirs: home.dirs,
    async stop() {
      await session.stop();
      home.remove();
    },
  };
}

/** Waits until the page has rendered the application frame with its test handle. */
export async function waitForStartPage(driver) {
  await waitFor(driver, "return !!(window.__tessavoltaTest && document.querySelector('#root header'));");
}

/** Waits until the page's project store is up too. */
export async function waitForEditor(driver) {
  await waitFor(
    driver,
    "return !!(window.__tessavoltaTest && window.__tessavoltaTest.projectStore && document.querySelector('header'));",
  );
}

// --- calls into the page ---

/**
 * Runs `body` (an async function body) in the page and answers its result;
 * a rejection in the page is thrown here with its message. The body sees
 * `platform` (the page's platform module), `store()` (the newest project
 * store value, when the editor is up) and `args`.
 */
export async function inPage(driver, body, ...args) {
  const result = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const hook = window.__tessavoltaTest;
     const platform = hook && hook.getPlatform();
     const store = () => window.__tessavoltaTest.projectStore;
     (async () => { ${body} })().then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, message: String((error && error.message) || error) }));`,
    ...args,
  );
  if (!result.ok) throw new Error(`in page: ${result.message}`);
  return result.value;
}

/** Waits until `script` (a synchronous function body) answers a truthy value in the page. */
export function waitFor(driver, script, ...args) {
  return waitUntil(script, () => driver.executeScript(script, ...args));
}

/** Waits until `expression` (of `store()`) is truthy in the page and answers its value. */
export function storeWait(driver, expression) {
  return waitUntil(expression, () => inPage(driver, `return ${expression};`));
}

/** The first element matching `css` whose accessible label or text is exactly `text`. */
export async function byText(driver, css, text) {
  return driver.wait(
    async () => {
      for (const el of await driver.findElements(By.css(css))) {
        let label;
        try {
          label = (await el.getAttribute("aria-label")) || (await el.getText());
        } catch (error) {
          // The page re-rendered since the search: look again on the next round.
          if (error.name === "StaleElementReferenceError") return null;
          throw error;
        }
        // Only a control the user could reach: a hidden twin (a closed panel's button) does not count.
        if (label.trim() === text && (await el.isDisplayed().catch(() => false))) return el;
      }
      return null;
    },
    HANG_GUARD_MS,
    `no ${css} "${text}"`,
  );
}

/**
 * Clicks a control with the pointer at its centre. The driver's own element
 * click refuses some buttons inside the tab panel's scrolling area although
 * they are in view and on top; a pointer click is what a user does anyway.
 */
export async function clickControl(driver, el) {
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center', inline: 'nearest' })", el);
  await driver.actions().move({ origin: el }).click().perform();
}

/**
 * Drags by `handle` and drops on `target` as a user does: press, a small
 * move that starts the drag, then a slow move onto the target.
 */
export async function dragOnto(driver, handle, target) {
  await driver
    .actions()
    .move({ origin: handle })
    .press()
    .move({ origin: handle, x: 5, y: 5 })
    .move({ origin: target, duration: 300 })
    .release()
    .perform();
}

/** The first element matching `css`, once there is one. */
export function element(driver, css) {
  return driver.wait(until.elementLocated(By.css(css)), HANG_GUARD_MS);
}

/** Saves a screenshot of the window, once the page has painted. */
export async function screenshot(driver, name) {
  mkdirSync(screenshotDir, { recursive: true });
  await driver.executeAsyncScript(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );
  writeFileSync(path.join(screenshotDir, `${name}.png`), await driver.takeScreenshot(), "base64");
}

// --- the session bus ---

function busCall(method, ...args) {
  return run("gdbus", [
    "call",
    "--session",
    "--dest",
    "org.freedesktop.DBus",
    "--object-path",
    "/org/freedesktop/DBus",
    "--method",
    `org.freedesktop.DBus.${method}`,
    ...args,
  ]);
}

/** The unique name that owns `name` on the session bus, or null. */
export async function busOwnerName(name = APP_BUS_NAME) {
  try {
    return /'([^']+)'/.exec((await busCall("GetNameOwner", name)).stdout)[1];
  } catch {
    return null;
  }
}

/** The process id of the owner of `name` on the session bus, or null. */
export async function busOwnerPid(name = APP_BUS_NAME) {
  try {
    return Number(/uint32 (\d+)/.exec((await busCall("GetConnectionUnixProcessID", name)).stdout)[1]);
  } catch {
    return null;
  }
}

// A run of the app holds its name on the session bus; the next one must wait
// until the previous one has gone, or it would hand itself over to it. Only
// the bus's own answer says the name is free: a bus call that fails rejects,
// since a broken bus would otherwise pass every wait for an app to end.
export async function busNameReleased() {
  await waitUntil("the previous run of the app to leave the session bus", async () => {
    const { stdout } = await busCall("NameHasOwner", APP_BUS_NAME);
    return stdout.includes("false");
  });
}

/** Chooses a menu item through the application's action on the session bus. */
export async function activateMenuAction(id) {
  await run("gdbus", [
    "call",
    "--session",
    "--dest",
    APP_BUS_NAME,
    "--object-path",
    "/com/tessavolta/app",
    "--method",
    "org.gtk.Actions.Activate",
    id,
    "[]",
    "{}",
  ]);
}

// --- the editor's common steps ---

/** Creates a project named `name` in `parent` through the New dialog. */
export async function createProject(driver, home, name, parent) {
  home.answer({ open: parent });
  await (await byText(driver, "button", "New")).click();
  await driver.findElement(By.css("[role=dialog] input[type=text]")).sendKeys(name);
  await (await byText(driver, "button", "Select parent folder")).click();
  await element(driver, `[role=dialog] span[title="${parent}"]`);
  await (await byText(driver, "button", "Create")).click();
  return storeWait(driver, "store().filePath");
}

/**
 * Imports `folder` into `target` ("audio" or "visuals") as the add-media
 * dialog does: the folder is picked in the file dialog (which grants it),
 * then imported in place. Throws when the pick or the import fails.
 */
export async function importFolder(driver, home, folder, target) {
  home.answer({ open: folder });
  const picked = await inPage(driver, "return store().pickMediaFolder();");
  if (picked !== folder) throw new Error(`the folder dialog answered ${picked}, not ${folder}`);
  await inPage(
    driver,
    `await store().importMedia({ sourcePaths: [args[0]], sourceType: "folder", target: args[1], storage: "in_place" });`,
    folder,
    target,
  );
  const error = await inPage(driver, "return store().lastError && store().lastError.message;");
  if (error) throw new Error(`importing ${folder}: ${error}`);
}

const EXPORT_STATE = "store().exportExecutionState";

/**
 * Waits until the running export ends, for as long as it makes progress.
 * Answers {status, message} with status "success", "error" or "cancelled".
 */
export async function exportFinished(driver) {
  const status = await waitWhileProgressing(
    "the end of the export",
    () =>
      inPage(
        driver,
        `const s = ${EXPORT_STATE}; return ['success', 'error', 'cancelled'].includes(s.status) && s.status;`,
      ),
    () =>
      inPage(
        driver,
        `const s = ${EXPORT_STATE}; return [s.status, s.jobIndex, s.phase, s.percent, s.outTimeMs, s.segmentsCompleted, s.stitchChunksCompleted];`,
      ),
  );
  const message = await inPage(driver, `return ${EXPORT_STATE}.message || '';`);
  return { status, message };
}

// --- a stand-in ffmpeg ---

/**
 * A stand-in for ffmpeg, for `SLIDESHOW_FFMPEG_PATH`: every run goes to the
 * real ffmpeg, except an export run (one that writes a ".partial" file) while
 * exports are held. A held run creates its partial file, announces itself
 * with its process id and then waits, without any child process, until it is
 * released or killed. So a test can cancel an export that is surely running.
 */
export async function makeFfmpegStandin(dir) {
  mkdirSync(dir, { recursive: true });
  const real = (await run("sh", ["-c", "command -v ffmpeg"])).stdout.trim();
  const release = path.join(dir, "release");
  const hold = path.join(dir, "hold");
  await run("mkfifo", [release]);
  const script = path.join(dir, "ffmpeg");
  writeFileSync(
    script,
    `#!/bin/bash
partial=
for arg; do case $arg in *.partial) partial=$arg ;; esac; done
if [[ -n $partial && -e '${hold}' ]]; then
  : >"$partial"
  echo $$ >'${dir}/started.tmp' && mv '${dir}/started.tmp' "${dir}/started-$$"
  read -r _ <'${release}'
fi
exec '${real}' "$@"
`,
  );
  chmodSync(script, 0o755);

  const startedPids = () =>
    readdirSync(dir)
      .filter((n) => n.startsWith("started-"))
      .map((n) => Number(n.slice("started-".length)));
  return {
    path: script,
    env: { SLIDESHOW_FFMPEG_PATH: script },
    /** From now on export runs wait until released. */
    hold: () => writeFileSync(hold, ""),
    /** Waits until a held export run has started; answers its process id. */
    async started(count = 1) {
      const pids = await waitUntil("a held export run of ffmpeg", () => {
        const found = startedPids();
        return found.length >= count && found;
      });
      return pids.at(-1);
    },
    /** Lets one waiting run go on into the real ffmpeg; false when none waits. */
    release() {
      let fd;
      try {
        fd = openSync(release, constants.O_WRONLY | constants.O_NONBLOCK);
      } catch {
        return false; // no run is waiting
      }
      writeSync(fd, "go\n");
      closeSync(fd);
      return true;
    },
  };
}

/** True while a process with `pid` exists (a zombie counts). */
export function processExists(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === "EPERM";
  }
}
