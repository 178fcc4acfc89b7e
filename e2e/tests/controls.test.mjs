// How the choice cards and toasts look in the real web view: a selected and
// an unselected choice are drawn differently (and the unselected one is not
// a filled disc), and a toast covers no control of the window.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import { waitFor } from "../lib/app.mjs";
import { byText, editorMounted, makeEditorHome, startEditor, storeWait } from "../lib/editor_session.mjs";

let home;
let app;
before(async () => {
  home = makeEditorHome("controls");
  app = await startEditor(home);
  assert.ok(await editorMounted(app.driver));
});
after(async () => {
  await app?.stop();
  home?.remove();
});

test("a selected and an unselected choice cannot be confused", async () => {
  const d = app.driver;
  const shows = path.join(home.dirs.home, "Shows");
  mkdirSync(shows, { recursive: true });
  home.answer({ open: shows });
  await (await byText(d, "button", "New")).click();
  await d.findElement(By.css("[role=dialog] input[type=text]")).sendKeys("Choices");
  await (await byText(d, "button", "Select parent folder")).click();
  await waitFor(d, `return !!document.querySelector('[role=dialog] span[title="${shows}"]');`);
  await (await byText(d, "button", "Create")).click();
  await storeWait(d, "store().filePath");
  await (await byText(d, "button", "Settings")).click();
  await waitFor(d, "return document.querySelectorAll('input[type=radio]').length >= 2;");

  const groups = await d.executeScript(`
    const look = (radio) => {
      const box = getComputedStyle(radio);
      const dot = getComputedStyle(radio, '::before');
      return { name: radio.name, checked: radio.checked, appearance: box.appearance || box.webkitAppearance,
               border: box.borderTopColor, fill: box.backgroundColor, dot: dot.scale, dotFill: dot.backgroundColor };
    };
    const byName = {};
    for (const radio of document.querySelectorAll('input[type=radio]')) (byName[radio.name] ??= []).push(look(radio));
    return byName;`);
  assert.ok(Object.keys(groups).length >= 4, JSON.stringify(groups));
  for (const [name, looks] of Object.entries(groups)) {
    const selected = looks.find((l) => l.checked);
    const unselected = looks.find((l) => !l.checked);
    assert.ok(selected && unselected, `${name}: ${JSON.stringify(looks)}`);
    for (const l of looks) assert.equal(l.appearance, "none", name);
    assert.notEqual(selected.border, unselected.border, name);
    assert.notEqual(selected.dot, unselected.dot, name);
    // The unselected one is an empty ring: no fill, and its dot is scaled away.
    assert.match(unselected.fill, /rgba\(0, 0, 0, 0\)|transparent/, name);
    assert.match(unselected.dot, /^0(%| |$)/, name);
    assert.notEqual(selected.dotFill, "rgba(0, 0, 0, 0)", name);
  }
});

test("a toast leaves the event log button free to click", async () => {
  const d = app.driver;
  await d.executeScript("void window.__tessavoltaTest.projectStore.revealProjectOnDisk('/nowhere/x.slideshow.json');");
  await waitFor(d, "return !!document.querySelector('[aria-label=Notifications] [role]');", 15000);
  const [toastBox, buttonBox] = await d.executeScript(`
    const r = (el) => { const b = el.getBoundingClientRect(); return { l: b.left, t: b.top, r: b.right, b: b.bottom }; };
    return [r(document.querySelector('[aria-label=Notifications]')),
            r(document.querySelector('button[aria-label="Event log"]'))];`);
  const overlaps =
    toastBox.l < buttonBox.r && buttonBox.l < toastBox.r && toastBox.t < buttonBox.b && buttonBox.t < toastBox.b;
  assert.equal(overlaps, false, JSON.stringify({ toastBox, buttonBox }));
  await (await byText(d, "button", "Event log")).click();
  await waitFor(d, "return !!document.querySelector('[role=dialog][aria-label=\"Event log\"]');");
});
