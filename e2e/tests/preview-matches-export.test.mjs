// The preview shows what the export renders. A short project made here (a
// phone's portrait photo stored sideways with its orientation tag, moving
// behind a crop mask, a moving photo, a portrait photo behind a crop mask, a
// clip with rotation metadata, a dissolve and a wipe) is painted by the
// preview at six times and exported through the app; the exported frames at
// those times are compared with the painted ones, both scaled to 320×180.
// At the sideways photo's start, the preview, its thumbnail and the exported
// frame each show it upright, unsquashed, and alike; so does the inspector
// behind its crop overlay. A project saved before orientations were probed
// opens with that photo upright too.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { run } from "../lib/app.mjs";
import {
  byText,
  editorMounted,
  makeEditorHome,
  screenshot,
  screenshotDir,
  startEditor,
  storeCall,
} from "../lib/editor_session.mjs";
import { exportFinished, HANG_GUARD_MS, storeWait, waitUntil } from "../lib/harness.mjs";
import { allThumbnailsReady, inDialog, inside } from "../lib/media_tabs.mjs";
import { uprightFault, uprightMarks, writeOrientedPhoto } from "../lib/oriented_photo.mjs";
import { pictureRgb, saveElementShot } from "../lib/pixels.mjs";
import {
  arrangeVisuals,
  canvasRgb,
  canvasSize,
  createProjectWithMedia,
  ffmpeg,
  meanAbsDiff,
  openTimelineTab,
  pictureAt,
  scrubTo,
} from "../lib/preview_session.mjs";
import { By, until } from "selenium-webdriver";

const W = 320;
const H = 180;
const MAX_MEAN_DIFF = 8;
/**
 * Times (ms) on whole frames at 30 and 60 fps: the sideways photo on its
 * move, the moving photo, mid-dissolve, the masked portrait, mid-wipe, the
 * turned clip.
 */
const TIMES = [1000, 2500, 3700, 4400, 5100, 6000];
const SIDEWAYS = "a-phone.jpg";
/** How far (a fraction of the frame) the circle's place and size may differ between two views of one frame. */
const PLACE_TOLERANCE = 0.02;

let home;
let visuals;
let music;
before(async () => {
  home = makeEditorHome("match");
  visuals = path.join(home.dirs.home, "Pictures", "match");
  music = path.join(home.dirs.home, "Music", "match");
  for (const d of [visuals, music]) mkdirSync(d, { recursive: true });
  // Stored 1200×900 with orientation 6: a portrait photo as a phone writes it.
  await writeOrientedPhoto(path.join(visuals, SIDEWAYS), 6);
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=1600x1200",
    "-frames:v",
    "1",
    "-q:v",
    "2",
    path.join(visuals, "b-moving.jpg"),
  );
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "smptehdbars=size=900x1600",
    "-frames:v",
    "1",
    "-q:v",
    "2",
    path.join(visuals, "c-portrait.jpg"),
  );
  const plain = path.join(home.dirs.root, "plain.mp4");
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=320x180:rate=25",
    "-t",
    "3",
    "-pix_fmt",
    "yuv420p",
    "-c:v",
    "libx264",
    plain,
  );
  // The same frames, marked to be shown turned a quarter (a phone held upright).
  await ffmpeg("-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", path.join(visuals, "d-turned.mp4"));
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=8", path.join(music, "song.mp3"));
});
after(() => home?.remove());

async function exportedFrame(video, ms, fps, w = W, h = H) {
  const n = Math.round((ms * fps) / 1000);
  const { stdout } = await run(
    "ffmpeg",
    [
      "-v",
      "error",
      "-i",
      video,
      "-vf",
      `select=eq(n\\,${n}),scale=${w}:${h}:flags=area`,
      "-frames:v",
      "1",
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "-",
    ],
    { encoding: "buffer", maxBuffer: 64 << 20 },
  );
  return stdout;
}

/** The sideways photo's framing: a Ken Burns move behind a crop mask. */
const SIDEWAYS_FRAMING = {
  mode: "kenBurns",
  kenBurns: {
    from: { scale: 1, panX: 0.5, panY: 0.5 },
    to: { scale: 1.15, panX: 0.45, panY: 0.55 },
    easing: "linear",
  },
  cropEnabled: true,
  viewportInsets: { left: 0.12, right: 0.08, top: 0.04, bottom: 0.04 },
};

/** What an element shows in the window, as pixels: cut from a screenshot. */
async function shownPixels(d, el, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const file = path.join(screenshotDir, `${name}.png`);
  await saveElementShot(d, el, file);
  return pictureRgb(file);
}

/** The part of a picture inside `rect` (in the picture's pixels), as a picture. */
function cut({ rgb, width }, rect) {
  const [x0, y0] = [Math.round(rect.x), Math.round(rect.y)];
  const [w, h] = [Math.round(rect.width), Math.round(rect.height)];
  const out = Buffer.alloc(w * h * 3);
  for (let y = 0; y < h; y++) rgb.copy(out, y * w * 3, ((y0 + y) * width + x0) * 3, ((y0 + y) * width + x0 + w) * 3);
  return { rgb: out, width: w, height: h };
}

/** Asserts that `marks` show the photo upright, unsquashed and unmirrored, in `where`. */
function assertUpright(where, marks) {
  const fault = uprightFault(marks);
  assert.equal(fault, null, `${where}: ${fault}; ${JSON.stringify(marks)}`);
}

/** Asserts that two views of one frame place and size the circle alike. */
function assertAlike(where, a, b) {
  for (const key of ["circleX", "circleY", "circleHeight"]) {
    assert.ok(
      Math.abs(a[key] - b[key]) <= PLACE_TOLERANCE,
      `${where}: ${key} ${a[key].toFixed(3)} against ${b[key].toFixed(3)}; ${JSON.stringify({ a, b })}`,
    );
  }
}

/**
 * The sideways photo as the window's clip thumbnail shows it (its start
 * framing) and as the inspector shows it behind the crop overlay; the
 * overlay covers the picture and its window is the clip's crop.
 */
async function thumbnailAndInspector(d, index) {
  await (await byText(d, "[role=tab]", "Visuals")).click();
  await allThumbnailsReady(d, 4);
  const thumbnail = await d.findElement(By.css(`li[data-reorder-index="${index}"] canvas`));
  const shownThumbnail = await shownPixels(d, thumbnail, "match-sideways-thumbnail");

  await (await byText(d, "button", `Edit photo ${index + 1}`)).click();
  const editor = await inDialog(d, "Photo behavior editor");
  const picture = await editor.findElement(By.css("canvas"));
  await waitUntil("the inspector's picture", async () => (await picture.getAttribute("data-preview-ready")) === "true");
  // Where the overlay and its window lie, as the page lays them out, in the picture's own box.
  const { pictureRect, overlayRect, windowRect } = await d.executeScript(
    `const [picture, dialog] = arguments;
     const overlay = dialog.querySelector("[data-testid=crop-overlay]");
     const window = overlay && overlay.querySelector(".border-dashed");
     if (!window) return {};
     const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
     return { pictureRect: box(picture), overlayRect: box(overlay), windowRect: box(window) };`,
    picture,
    editor,
  );
  assert.ok(windowRect, "the inspector shows its crop overlay");
  await screenshot(d, "match-sideways-inspector");
  const shownEditor = await shownPixels(d, picture, "match-sideways-inspector-picture");
  await (await inside(editor, "button", "Cancel")).click();
  await waitUntil(
    "the inspector to close",
    async () => (await d.findElements(By.css('[aria-label="Photo behavior editor"]'))).length === 0,
  );

  for (const key of ["x", "y", "width", "height"]) {
    assert.ok(
      Math.abs(overlayRect[key] - pictureRect[key]) <= 1,
      `the crop overlay covers the picture: ${JSON.stringify({ overlayRect, pictureRect })}`,
    );
  }
  const insets = SIDEWAYS_FRAMING.viewportInsets;
  const expected = {
    x: pictureRect.x + insets.left * pictureRect.width,
    y: pictureRect.y + insets.top * pictureRect.height,
    width: (1 - insets.left - insets.right) * pictureRect.width,
    height: (1 - insets.top - insets.bottom) * pictureRect.height,
  };
  for (const key of ["x", "y", "width", "height"]) {
    assert.ok(
      Math.abs(windowRect[key] - expected[key]) <= 2,
      `the crop overlay's window is the clip's crop: ${JSON.stringify({ windowRect, expected })}`,
    );
  }
  // Inside the window, clear of its dashed edge and the edge handles.
  const edge = 8;
  const inner = cut(shownEditor, {
    x: windowRect.x - pictureRect.x + edge,
    y: windowRect.y - pictureRect.y + edge,
    width: windowRect.width - 2 * edge,
    height: windowRect.height - 2 * edge,
  });
  return {
    thumbnail: uprightMarks(shownThumbnail.rgb, shownThumbnail.width, shownThumbnail.height),
    inspector: uprightMarks(inner.rgb, inner.width, inner.height),
  };
}

test("the preview paints what the export renders", async () => {
  const app = await startEditor(home);
  try {
    const d = app.driver;
    assert.ok(await editorMounted(d), "the application frame did not mount");
    await createProjectWithMedia(d, home, "Match Show", { music, visuals });
    const probed = await storeCall(d, "return store().project.library.map((a) => [a.path.split('/').pop(), a.probe]);");
    const turned = probed.find(([name]) => name === "d-turned.mp4");
    assert.equal(Math.abs(turned[1].rotation) % 180, 90, `the clip carries a quarter turn: ${JSON.stringify(turned)}`);
    const sideways = probed.find(([name]) => name === SIDEWAYS);
    assert.deepEqual(
      [sideways[1].width, sideways[1].height, sideways[1].orientation],
      [1200, 900, 6],
      `the photo's stored size and orientation: ${JSON.stringify(sideways)}`,
    );
    await arrangeVisuals(d, {
      [SIDEWAYS]: { durationMs: 2000, transform: SIDEWAYS_FRAMING },
      "b-moving.jpg": {
        durationMs: 2000,
        transitionOut: { type: "dissolve", durationMs: 600 },
        transform: {
          mode: "kenBurns",
          kenBurns: {
            from: { scale: 1, panX: 0.3, panY: 0.5 },
            to: { scale: 1.4, panX: 0.7, panY: 0.4 },
            easing: "linear",
          },
        },
      },
      "c-portrait.jpg": {
        durationMs: 2000,
        transitionOut: { type: "wipe", durationMs: 600 },
        transform: {
          mode: "static",
          static: { scale: 1.2, panX: 0.5, panY: 0.3 },
          cropEnabled: true,
          viewportInsets: { left: 0.1, right: 0.15, top: 0.05, bottom: 0.1 },
        },
      },
      "d-turned.mp4": { durationMs: 2000, transform: { mode: "static", static: { scale: 1, panX: 0.5, panY: 0.5 } } },
    });
    const fps = await storeCall(d, "return store().project.exportSettings.fps;");
    const shown = await thumbnailAndInspector(d, 0);

    await openTimelineTab(d);
    const full = await canvasSize(d);
    const painted = [];
    let movingSideways;
    for (const ms of TIMES) {
      await scrubTo(d, ms);
      painted.push(await pictureAt(d, ms, W, H));
      if (ms === TIMES[0]) movingSideways = await canvasRgb(d, full.width, full.height);
    }
    // The player showed time 0 when it opened: it must paint it anew after the last scrub.
    await scrubTo(d, 0);
    const startSideways = await pictureAt(d, 0, full.width, full.height);
    const element = await d.executeScript(
      "return Array.from(document.querySelectorAll('video')).map((v) => [v.videoWidth, v.videoHeight]);",
    );

    const video = path.join(home.dirs.home, "Videos", "match.mp4");
    mkdirSync(path.dirname(video), { recursive: true });
    await (await byText(d, "[role=tab]", "Export")).click();
    await byText(d, "p", "1 job ready");
    home.answer({ save: video });
    await (await byText(d, "button:not([role=tab])", "Export")).click();
    const outcome = await exportFinished(d).catch(async (error) => {
      await screenshot(d, "match-export-stalled");
      throw error;
    });
    assert.equal(outcome.status, "success", `the export ended: ${JSON.stringify(outcome)}`);
    await d.wait(until.elementLocated(By.xpath("//*[text()='Export complete']")), HANG_GUARD_MS);

    mkdirSync(screenshotDir, { recursive: true });
    await run("cp", [video, path.join(screenshotDir, "match-export.mp4")]);
    const report = [];
    for (const [i, ms] of TIMES.entries()) {
      const exported = await exportedFrame(video, ms, fps);
      assert.equal(exported.length, W * H * 3, `an exported frame at ${ms} ms`);
      const diff = meanAbsDiff(painted[i], exported);
      report.push(`${ms} ms: ${diff.toFixed(2)}`);
      for (const [kind, rgb] of [
        ["preview", painted[i]],
        ["export", exported],
      ]) {
        const raw = path.join(home.dirs.root, `match-${ms}-${kind}.rgb`);
        writeFileSync(raw, rgb);
        await ffmpeg(
          "-f",
          "rawvideo",
          "-pix_fmt",
          "rgb24",
          "-s",
          `${W}x${H}`,
          "-i",
          raw,
          path.join(screenshotDir, `match-${ms}-${kind}.png`),
        );
      }
    }
    const atStart = {
      preview: uprightMarks(startSideways, full.width, full.height),
      export: uprightMarks(await exportedFrame(video, 0, fps, full.width, full.height), full.width, full.height),
      ...shown,
    };
    const onTheMove = {
      preview: uprightMarks(movingSideways, full.width, full.height),
      export: uprightMarks(await exportedFrame(video, TIMES[0], fps, full.width, full.height), full.width, full.height),
    };
    console.log(
      `preview against export, mean absolute difference per channel (of 255): ${report.join(", ")}; video elements ${JSON.stringify(element)}; ` +
        `the sideways photo at its start ${JSON.stringify(atStart)}, on its move ${JSON.stringify(onTheMove)}`,
    );
    for (const [where, marks] of Object.entries(atStart)) assertUpright(`at its start, the ${where}`, marks);
    for (const [where, marks] of Object.entries(onTheMove)) assertUpright(`on its move, the ${where}`, marks);
    assertAlike("at its start, the preview against the export", atStart.preview, atStart.export);
    assertAlike("at its start, the thumbnail against the export", atStart.thumbnail, atStart.export);
    assertAlike("on its move, the preview against the export", onTheMove.preview, onTheMove.export);
    for (const [i, ms] of TIMES.entries()) {
      const diff = meanAbsDiff(painted[i], await exportedFrame(video, ms, fps));
      assert.ok(diff <= MAX_MEAN_DIFF, `at ${ms} ms the preview differs by ${diff.toFixed(2)} (of 255)`);
    }
  } finally {
    await app.stop();
  }
});

/** Rewrites a project file as the version before orientations were probed wrote it. */
function withoutOrientations(file) {
  const project = JSON.parse(readFileSync(file, "utf8"));
  let stripped = 0;
  for (const asset of project.library) {
    if (asset.kind === "image" && asset.probe && "orientation" in asset.probe) {
      delete asset.probe.orientation;
      stripped++;
    }
  }
  writeFileSync(file, `${JSON.stringify(project, null, 2)}\n`);
  return stripped;
}

/** Opens `file` through the Open button and waits until its pictures' probes are current again. */
async function openOlderProject(d, file) {
  home.answer({ open: file });
  await (await byText(d, "button", "Open")).click();
  await storeWait(d, `store().filePath === ${JSON.stringify(file)}`);
  await storeWait(
    d,
    `store().mediaImport.phase === "idle" && store().project.library.every((a) => a.kind !== "image" || (a.probe && a.probe.orientation !== undefined))`,
  );
  return storeCall(d, "return { isDirty: store().isDirty, library: store().project.library.map((a) => a.probe) };");
}

test("a project saved before orientations were probed opens with its sideways photo upright", async () => {
  const turnedFolder = path.join(home.dirs.home, "Pictures", "older-turned");
  const plainFolder = path.join(home.dirs.home, "Pictures", "older-plain");
  for (const f of [turnedFolder, plainFolder]) mkdirSync(f, { recursive: true });
  await writeOrientedPhoto(path.join(turnedFolder, SIDEWAYS), 6);
  await ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", path.join(plainFolder, "plain.jpg"));

  const files = {};
  let app = await startEditor(home);
  try {
    const d = app.driver;
    assert.ok(await editorMounted(d), "the application frame did not mount");
    for (const [name, folder] of [
      ["Older Turned", turnedFolder],
      ["Older Plain", plainFolder],
    ]) {
      await createProjectWithMedia(d, home, name, { visuals: folder });
      await storeCall(d, "await store().saveProject();");
      await storeWait(d, "!store().isDirty");
      files[name] = await storeCall(d, "return store().filePath;");
    }
  } finally {
    await app.stop();
  }
  for (const file of Object.values(files)) assert.equal(withoutOrientations(file), 1, `a picture in ${file}`);

  app = await startEditor(home);
  try {
    const d = app.driver;
    assert.ok(await editorMounted(d), "the application frame did not mount");
    const plain = await openOlderProject(d, files["Older Plain"]);
    assert.equal(plain.library[0].orientation, 1, `the plain photo probed again: ${JSON.stringify(plain)}`);
    assert.equal(plain.isDirty, false, "a project whose framings stayed the same opens unchanged");

    const turned = await openOlderProject(d, files["Older Turned"]);
    assert.equal(turned.library[0].orientation, 6, `the sideways photo probed again: ${JSON.stringify(turned)}`);
    assert.equal(turned.isDirty, true, "a project whose photo now frames upright opens changed");

    await (await byText(d, "[role=tab]", "Visuals")).click();
    await allThumbnailsReady(d, 1);
    const thumbnail = await shownPixels(
      d,
      await d.findElement(By.css(`li[data-reorder-index="0"] canvas`)),
      "match-older-thumbnail",
    );
    await openTimelineTab(d);
    const full = await canvasSize(d);
    const preview = await pictureAt(d, 0, full.width, full.height);
    const marks = {
      thumbnail: uprightMarks(thumbnail.rgb, thumbnail.width, thumbnail.height),
      preview: uprightMarks(preview, full.width, full.height),
    };
    console.log(`the older project's sideways photo ${JSON.stringify(marks)}`);
    for (const [where, m] of Object.entries(marks)) assertUpright(`the older project's ${where}`, m);
    assertAlike("the older project's thumbnail against its preview", marks.thumbnail, marks.preview);
  } finally {
    await app.stop();
  }
});
