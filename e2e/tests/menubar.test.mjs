// The menu bar as the user sees it: the window shows it above the page, and
// the application's menu holds "About", "Check for Updates…" and "Quit", with
// File, Edit, View and Window after it.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { repoRoot, run, startApp, waitForStartPage } from "../lib/app.mjs";

const windowConfig = JSON.parse(readFileSync(path.join(repoRoot, "config", "app.json"), "utf8")).windows.find(
  (w) => w.label === "main",
);

let app;
before(async () => {
  app = await startApp();
  await waitForStartPage(app.driver);
});
after(async () => app?.stop());

test("the window gives the menu bar a strip above the page", async () => {
  const [width, height] = await app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
  assert.equal(width, windowConfig.width);
  // The window's default size holds the menu bar and the page; without a
  // menu bar the page would get all of it.
  const strip = windowConfig.height - height;
  assert.ok(strip >= 15 && strip <= 60, `the page is ${height} px of a ${windowConfig.height} px window`);
});

test("the exported menu bar lists the application menu first, with Check for Updates… after About", async () => {
  const { stdout } = await run("gdbus", [
    "call",
    "--session",
    "--dest",
    "com.tessavolta.app",
    "--object-path",
    "/com/tessavolta/app/menus/menubar",
    "--method",
    "org.gtk.Menus.Start",
    "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20]",
  ]);
  const labels = [...stdout.matchAll(/'label': <'([^']*)'>/g)].map((m) => m[1]);
  for (const top of ["Tessavolta", "File", "Edit", "View", "Window"]) assert.ok(labels.includes(top), top);
  const about = labels.indexOf("About Tessavolta");
  assert.ok(about >= 0, stdout);
  assert.equal(labels[about + 1], "Check for Updates\u2026");
  assert.ok(labels.includes("Quit Tessavolta"));
});
