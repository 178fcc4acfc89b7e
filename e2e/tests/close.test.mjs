// The window's close request: the page's guard decides, the native side
// keeps the window until the page lets it go.

import { test } from "node:test";
import assert from "node:assert/strict";
import { activateMenuAction, busNameReleased, busOwnerName, inPage, startApp, waitFor } from "../lib/harness.mjs";

test("a close guard keeps the window through Quit and Close Window; once it lets go, the app ends", async () => {
  const app = await startApp({ prefix: "close" });
  try {
    const d = app.driver;
    await inPage(
      d,
      `window.__closeRequests = 0;
       window.__keepOpen = true;
       await platform.window.onCloseRequested((event) => {
         window.__closeRequests += 1;
         if (window.__keepOpen) event.preventDefault();
       });`,
    );
    const owner = await busOwnerName();
    assert.ok(owner, "the app is on the session bus");

    for (const [action, count] of [
      ["quit", 1],
      ["close-window", 2],
    ]) {
      await activateMenuAction(action);
      await waitFor(d, `return window.__closeRequests === ${count};`);
      // A command answered by the main thread after the request shows that
      // the native side kept the window and the page.
      assert.equal(await inPage(d, "return platform.commands.invoke('window:title');"), "Tessavolta");
      assert.equal(await busOwnerName(), owner);
    }

    // The guard lets the next request through: the page destroys the window
    // and the process ends.
    await d.executeScript("window.__keepOpen = false;");
    await activateMenuAction("quit");
    await busNameReleased();
  } finally {
    await app.stop();
  }
});

test("the page's own destroy ends the app", async () => {
  const app = await startApp({ prefix: "close" });
  try {
    await inPage(app.driver, "await platform.window.onCloseRequested((event) => event.preventDefault());");
    await app.driver.executeScript(
      "setTimeout(() => window.__tessavoltaTest.getPlatform().commands.invoke('window:destroy'), 0);",
    );
    await busNameReleased();
  } finally {
    await app.stop();
  }
});

test("without a close guard in the page, Quit closes at once", async () => {
  const app = await startApp({ prefix: "close" });
  try {
    await activateMenuAction("quit");
    await busNameReleased();
  } finally {
    await app.stop();
  }
});
