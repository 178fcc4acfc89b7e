// Sessions of the real app for the editor's end-to-end tests: the app keeps
// one home across restarts (recent projects, file grants), answers its file
// dialogs from a scripted responses file, and the tests reach the project
// store through the automation handle of the page.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import { binary, busNameReleased, launchUnderDriver, repoRoot } from "./app.mjs";

/** A home that outlives the app's runs, with the scripted dialog answers beside it. */
export function makeEditorHome(prefix) {
  const root = mkdtempSync(path.join(os.tmpdir(), `tessavolta-e2e-${prefix}-`));
  const dirs = { root, home: path.join(root, "home"), temp: path.join(root, "temp") };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  const answers = path.join(root, "dialog-answers.json");
  writeFileSync(answers, "{}");
  return {
    dirs,
    answers,
    /** The next dialogs' answers: {open: path | [paths] | null, save: path | null}. */
    answer: (value) => writeFileSync(answers, JSON.stringify(value)),
    remove: () => rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

/** Starts one run of the app in the home. */
export async function startEditor(home) {
  await busNameReleased(Date.now() + 15000);
  const { driver, stop } = await launchUnderDriver({
    binary,
    dirs: home.dirs,
    env: { TESSAVOLTA_DIALOG_RESPONSES: home.answers },
  });
  return { driver, stop };
}

/** True once the page shows the application frame with its store; false when it never does. */
export async function editorMounted(driver, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const ready = await driver.executeScript(
      "return !!(window.__tessavoltaTest && window.__tessavoltaTest.projectStore && document.querySelector('header'));",
    );
    if (ready) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

/** Runs `body` with `store()` (the newest store value) in the page and answers its result. */
export async function storeCall(driver, body, ...args) {
  const result = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const store = () => window.__tessavoltaTest.projectStore;
     (async () => { ${body} })().then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, message: String((error && error.message) || error) }));`,
    ...args,
  );
  if (!result.ok) throw new Error(`in page: ${result.message}`);
  return result.value;
}

/** Waits until the store answers a truthy value for `expression` (of `store()`). */
export async function storeWait(driver, expression, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await storeCall(driver, `return ${expression};`);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for: ${expression}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The first element matching `css` whose accessible label or text is exactly `text`. */
export async function byText(driver, css, text, timeoutMs = 15000) {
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
        if (label.trim() === text) return el;
      }
      return null;
    },
    timeoutMs,
    `no ${css} "${text}"`,
  );
}

export const screenshotDir = process.env.TESSAVOLTA_E2E_SCREENSHOTS ?? path.join(repoRoot, "build", "e2e-screenshots");

/** Saves a screenshot of the window, once the page has painted. */
export async function screenshot(driver, name) {
  mkdirSync(screenshotDir, { recursive: true });
  await driver.executeAsyncScript(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );
  writeFileSync(path.join(screenshotDir, `${name}.png`), await driver.takeScreenshot(), "base64");
}
