import { test } from "node:test";
import assert from "node:assert/strict";
import { activateMenuAction, busNameReleased, inPage, startApp, waitFor, waitForStartPage } from "../lib/app.mjs";

test("Quit asks the page first; the window stays until the page destroys it", async () => {
  const app = await startApp();
  try {
    await waitForStartPage(app.driver);
    await inPage(
      app.driver,
      `
      window.__closeRequests = 0;
      await platform.window.onCloseRequested((event) => { window.__closeRequests += 1; event.preventDefault(); });`,
    );
    await activateMenuAction("quit");
    await waitFor(app.driver, "return window.__closeRequests === 1;");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await app.driver.getTitle(), "Tessavolta");
    await activateMenuAction("close-window");
    await waitFor(app.driver, "return window.__closeRequests === 2;");
    // The page agrees: the window goes and the process ends.
    await app.driver.executeScript(
      "setTimeout(() => window.__tessavoltaTest.getPlatform().commands.invoke('window:destroy'), 50);",
    );
    await busNameReleased(Date.now() + 10000);
  } finally {
    await app.stop();
  }
});

test("without a close guard in the page, Quit closes at once", async () => {
  const app = await startApp();
  try {
    await waitForStartPage(app.driver);
    await activateMenuAction("quit");
    await busNameReleased(Date.now() + 10000);
  } finally {
    await app.stop();
  }
});
