// The editor at the window's default size, 1024×720: the Timeline tab shows
// both tracks without scrolling, every control of a song row can be reached
// where it is drawn, the Small view shows the file names, the move-to-position
// badge is a target a finger or a shaky hand can hit, and the texts of the
// clip inspector stand out from what is behind them.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  byText,
  clickControl,
  ffmpeg,
  inPage,
  makeHome,
  makeMediaFolders,
  screenshot,
  screenshotDir,
} from "../lib/harness.mjs";
import { allThumbnailsReady, inDialog, startWithProject, storeImport } from "../lib/media_tabs.mjs";
import { rgbGrid, saveElementShot } from "../lib/pixels.mjs";

const PHOTOS = ["harbour-at-dawn-01.jpg", "harbour-at-dawn-02.jpg", "market-square-03.jpg"];
const SONGS = ["first-song-of-the-evening.mp3", "second-song-of-the-evening.mp3"];

let home;
let photos;
let music;
let app;
let d;
before(async () => {
  home = makeHome("layout");
  ({ photos, music } = makeMediaFolders(home, "layout"));
  for (const [i, name] of PHOTOS.entries()) {
    const colour = ["red", "green", "blue"][i];
    await ffmpeg("-f", "lavfi", "-i", `color=c=${colour}:s=640x360`, "-frames:v", "1", path.join(photos, name));
  }
  for (const name of SONGS) await ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=3", path.join(music, name));
  app = await startWithProject(home, "Layout");
  d = app.driver;
  await storeImport(d, home, music, "audio");
  await storeImport(d, home, photos, "visuals");
});
after(async () => {
  await app?.stop();
  home?.remove();
});

// How an element lies in the window: its box, whether all of it is inside the
// window, and whether the element under its centre is it (or inside it).
const PLACEMENT = `
  const placement = (el) => {
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const hit = document.elementFromPoint(x, y);
    const name = (e) => e ? (e.getAttribute("aria-label") || e.tagName.toLowerCase() + "." + e.className) : "nothing";
    return {
      label: name(el),
      width: r.width,
      height: r.height,
      inWindow: r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
      onTop: !!hit && (hit === el || el.contains(hit)),
      hit: name(hit),
    };
  };`;

async function placementsOf(css, within = "document") {
  return d.executeScript(
    `${PLACEMENT}
    const root = ${within};
    return [...root.querySelectorAll(arguments[0])].map(placement);`,
    css,
  );
}

function assertReachable(placements, what) {
  assert.ok(placements.length > 0, `no ${what}`);
  for (const p of placements) {
    assert.ok(p.inWindow, `${what} "${p.label}" is not wholly in the window: ${JSON.stringify(p)}`);
    assert.ok(p.onTop, `${what} "${p.label}" is covered by ${p.hit}`);
  }
}

test("the window opens at 1024×720", async () => {
  const rect = await d.manage().window().getRect();
  assert.deepEqual([rect.width, rect.height], [1024, 720]);
});

test("the Timeline tab shows both tracks without scrolling at the default preview height", async () => {
  await (await byText(d, "[role=tab]", "Timeline")).click();
  await d.findElement(By.css('[role=group][aria-label="Audio"] [aria-label^="song clip"]'));
  await screenshot(d, "layout-timeline");
  const scrolled = await d.executeScript(
    `const w = document.querySelector('[aria-label="Timeline workspace"]'); return w.scrollTop;`,
  );
  assert.equal(scrolled, 0);
  assertReachable(await placementsOf('[role=group][aria-label="Images"], [role=group][aria-label="Audio"]'), "track");
});

const SONG_CONTROLS =
  '[aria-label^="Play song"], [aria-label$="volume"][type=range], [aria-label^="Remove song"], [aria-label^="Move song"]';

test("every control of a song row is in the window and not covered", async () => {
  await (await byText(d, "[role=tab]", "Audio")).click();
  await byText(d, "button", "Remove song 2");
  await screenshot(d, "layout-audio");
  const controls = await placementsOf(SONG_CONTROLS);
  assert.equal(controls.length, SONGS.length * 4, JSON.stringify(controls));
  assertReachable(controls, "song control");
  // Nor does any control reach into another one, where only its centre is free.
  const overlaps = await d.executeScript(
    `
    const controls = [...document.querySelectorAll(arguments[0])];
    const out = [];
    for (const [i, a] of controls.entries()) {
      for (const b of controls.slice(i + 1)) {
        const r = a.getBoundingClientRect();
        const s = b.getBoundingClientRect();
        if (r.left < s.right && s.left < r.right && r.top < s.bottom && s.top < r.bottom)
          out.push(a.getAttribute("aria-label") + " / " + b.getAttribute("aria-label"));
      }
    }
    return out;`,
    SONG_CONTROLS,
  );
  assert.deepEqual(overlaps, []);
});

test("the Small view shows the file names and the move-to-position badge is at least 24×24 px", async () => {
  await (await byText(d, "[role=tab]", "Visuals")).click();
  await clickControl(d, await byText(d, "button", "Small view"));
  await allThumbnailsReady(d, PHOTOS.length);
  await screenshot(d, "layout-visuals-small");
  const names = await d.executeScript(`return [...document.querySelectorAll("li[data-reorder-index] span[title]")].map(
    (s) => ({ name: s.title, shown: s.getBoundingClientRect().width, whole: s.scrollWidth }));`);
  assert.equal(names.length, PHOTOS.length, JSON.stringify(names));
  // Enough room for the start of a name, or the whole of it.
  for (const n of names) assert.ok(n.shown >= Math.min(n.whole, 64), `"${n.name}" shows ${n.shown} px of ${n.whole}`);
  const badges = await placementsOf('[aria-label$="to position"]');
  assert.equal(badges.length, PHOTOS.length);
  assertReachable(badges, "move-to-position badge");
  for (const b of badges) assert.ok(b.width >= 24 && b.height >= 24, `${b.label} is ${b.width}×${b.height} px`);
});

// The contrast of a text against what is drawn behind it, from the computed
// colours: the backgrounds of the element and its ancestors laid over each other.
const CONTRAST = `
  const rgba = (text) => {
    const m = /rgba?\\(([^)]+)\\)/.exec(text);
    if (!m) return [0, 0, 0, 0];
    const [r, g, b, a] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [r, g, b, a === undefined ? 1 : a];
  };
  const over = (top, base) => [0, 1, 2].map((i) => top[i] * top[3] + base[i] * (1 - top[3])).concat(1);
  const backdrop = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) layers.unshift(rgba(getComputedStyle(e).backgroundColor));
    return layers.reduce((base, layer) => over(layer, base), [255, 255, 255, 1]);
  };
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (el) => {
    const back = backdrop(el);
    const fore = over(rgba(getComputedStyle(el).color), back);
    const [hi, lo] = [luminance(fore), luminance(back)].sort((a, b) => b - a);
    return (hi + 0.05) / (lo + 0.05);
  };`;

test("every text and control of the photo inspector meets 4.5:1 contrast", async () => {
  await clickControl(d, await byText(d, "button", "Edit photo 1"));
  const editor = await inDialog(d, "Photo behavior editor");
  // The drop-downs of a wipe transition too.
  const transition = await editor.findElement(By.css('select[aria-label="Image transition type"]'));
  await d.executeScript(
    `const el = arguments[0];
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(el, "wipe");
     el.dispatchEvent(new Event("change", { bubbles: true }));`,
    transition,
  );
  await editor.findElement(By.css('select[aria-label="Wipe direction"]'));
  await screenshot(d, "layout-inspector");
  const low = await inPage(
    d,
    `${CONTRAST}
     const dialog = document.querySelector('[role=dialog][aria-label="Photo behavior editor"]');
     const texts = [...dialog.querySelectorAll("*")].filter(
       (e) => [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()) && !e.closest(":disabled"),
     );
     const controls = [...dialog.querySelectorAll("select, option, input:not([type=range]):not([type=checkbox])")];
     const all = [...new Set([...texts, ...controls])];
     if (!all.some((e) => e.tagName === "SELECT")) throw new Error("no drop-down in the inspector");
     return all
       .map((e) => ({ what: e.getAttribute("aria-label") || e.textContent.trim().slice(0, 40), ratio: contrast(e) }))
       .filter((c) => c.ratio < 4.5);`,
  );
  assert.deepEqual(low, []);

  // The platform theme may paint a control's box whatever the computed
  // colours say: what the window shows of each drop-down counts too.
  mkdirSync(screenshotDir, { recursive: true });
  for (const select of await editor.findElements(By.css("select"))) {
    await d.executeScript("arguments[0].scrollIntoView({ block: 'center' })", select);
    const label = await select.getAttribute("aria-label");
    const file = path.join(screenshotDir, `layout-inspector-${label.replaceAll(" ", "-")}.png`);
    await saveElementShot(d, select, file);
    const { width, height } = await select.getRect();
    const ratio = drawnContrast(await rgbGrid(file, Math.round(width), Math.round(height)));
    assert.ok(ratio >= 4.5, `the drop-down "${label}" is drawn at ${ratio.toFixed(2)}:1`);
  }
});

function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/**
 * The contrast between the commonest colour of a drawn control (its box) and
 * the pixel that stands out most from it (the stems of its text), the border
 * and the arrow's corner left out.
 */
function drawnContrast(grid) {
  const inner = grid
    .slice(4, -4)
    .map((row) => row.slice(4, -32))
    .flat();
  const counts = new Map();
  for (const p of inner) counts.set(p.join(), (counts.get(p.join()) ?? 0) + 1);
  const box = [...counts.entries()]
    .sort((a, b) => b[1] - a[1])[0][0]
    .split(",")
    .map(Number);
  const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  const back = luminance(box);
  return Math.max(...inner.map((p) => ratio(luminance(p), back)));
}
