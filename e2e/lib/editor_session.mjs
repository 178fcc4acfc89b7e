// The names tests used before the shared harness; each one is the harness's
// own helper. New tests import from harness.mjs.

import * as harness from "./harness.mjs";

export { screenshot, screenshotDir } from "./harness.mjs";

export const makeEditorHome = (prefix) => harness.makeHome(prefix);
export const startEditor = (home) => harness.startSession(home);
export const storeCall = (driver, body, ...args) => harness.inPage(driver, body, ...args);
export const storeWait = (driver, expression) => harness.storeWait(driver, expression);
export const byText = (driver, css, text) => harness.byText(driver, css, text);

/** True once the page shows the application frame with its store; false when it never does. */
export async function editorMounted(driver) {
  try {
    await harness.waitForEditor(driver);
    return true;
  } catch {
    return false;
  }
}
