// The names tests used before the shared harness; each one is the harness's
// own helper. New tests import from harness.mjs.

import * as harness from "./harness.mjs";

export {
  activateMenuAction,
  binary,
  driverBinary,
  freePort,
  inPage,
  launchUnderDriver,
  repoRoot,
  run,
  startApp,
  waitForStartPage,
} from "./harness.mjs";

/** The harness's wait; a timeout argument is ignored (the hang guard holds). */
export function waitFor(driver, script, _timeoutMs, ...args) {
  return harness.waitFor(driver, script, ...args);
}

export function busNameReleased() {
  return harness.busNameReleased();
}

export async function waitForDriver(port) {
  await harness.waitUntil("WebKitWebDriver to start", async () => {
    try {
      return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
    } catch {
      return false;
    }
  });
}
