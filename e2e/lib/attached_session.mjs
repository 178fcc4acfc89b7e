// A run of the app that the test starts itself, with its remote-automation
// server on a known port, and WebKitWebDriver attached to that port. Unlike a
// session whose driver starts the app, this one survives the app replacing
// itself with a new program: the relaunched process listens on the same port
// and a fresh driver attaches to it.

import { spawn } from "node:child_process";
import { readlinkSync, readdirSync } from "node:fs";
import path from "node:path";
import { Builder } from "selenium-webdriver";
import { driverBinary, freePort, waitForDriver } from "./app.mjs";

function appEnv(dirs, env) {
  return {
    ...process.env,
    HOME: dirs.home,
    TMPDIR: dirs.temp,
    XDG_CONFIG_HOME: path.join(dirs.home, ".config"),
    XDG_DATA_HOME: path.join(dirs.home, ".local", "share"),
    XDG_CACHE_HOME: path.join(dirs.home, ".cache"),
    ...env,
  };
}

/** Starts `binary` for automation. Answers {child, inspectorPort, output}. */
export async function startAppForAttach({ binary, dirs, env = {} }) {
  const inspectorPort = await freePort();
  const child = spawn(binary, ["--automation"], {
    env: appEnv(dirs, { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  const output = [];
  child.stdout.on("data", (d) => output.push(String(d)));
  child.stderr.on("data", (d) => output.push(String(d)));
  return { child, inspectorPort, output };
}

/** Attaches a new driver to the app listening on `inspectorPort`. Answers {driver, stop, detach}. */
export async function attachDriver(inspectorPort, deadlineMs = 30000) {
  const deadline = Date.now() + deadlineMs;
  for (;;) {
    const port = await freePort();
    const service = spawn(driverBinary, [`--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], {
      stdio: ["ignore", "ignore", "ignore"],
    });
    try {
      await waitForDriver(port, Date.now() + 15000);
      const driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({ browserName: "Tessavolta" })
        .build();
      const endService = async () => {
        service.kill("SIGTERM");
        await new Promise((r) => (service.exitCode !== null ? r() : service.once("exit", r)));
      };
      // Ending the session closes the app's window; leaving it only ends the driver.
      const stop = async () => {
        try {
          await driver.quit();
        } catch {
          // the app may already be gone
        }
        await endService();
      };
      return { driver, stop, detach: endService };
    } catch (error) {
      service.kill("SIGTERM");
      await new Promise((r) => (service.exitCode !== null ? r() : service.once("exit", r)));
      // The app's automation server is not listening yet (it is still starting).
      if (Date.now() > deadline) throw error;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

/** The executable a running process `pid` was started from. */
export function executableOf(pid) {
  return readlinkSync(`/proc/${pid}/exe`);
}

/** Pids of the processes whose executable is `file`. */
export function processesRunning(file) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === file) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}
