import { describe, expect, it } from "vitest";
import { photoAsset, songAsset, videoAsset } from "../../test/fixtures";
import { IDLE_MEDIA_IMPORT } from "../../store";
import { importPercent, importStatusLine } from "./importProgress";
import { removalOrder, removalTexts, type RemovalItem } from "./removalTexts";
import { parseReorderIndex, reorderTarget, type ItemBox } from "./reorderTarget";
import { splitTagInput, withoutTag } from "./tagInput";

describe("tag entry", () => {
  it("splits at commas, trims and drops empty parts", () => {
    expect(splitTagInput("beach, sunset, , beach")).toEqual(["beach", "sunset", "beach"]);
    expect(splitTagInput(" , ,")).toEqual([]);
    expect(withoutTag(["a", "b", "a"], "a")).toEqual(["b"]);
  });
});

const item = (asset: ReturnType<typeof photoAsset>, clipId = `c-${asset.id}`): RemovalItem => ({
  clipId,
  asset,
  assetId: asset.id,
});

describe("removal dialog texts", () => {
  const p1 = photoAsset("p1", "/m/one.jpg");
  const p2 = photoAsset("p2", "/m/two.jpg");
  const v1 = videoAsset("v1", 4000, { path: "/m/clip.mp4" });
  const s1 = songAsset("s1", 1000, "/m/song.mp3");
  const s2 = songAsset("s2", 1000, "/m/other.mp3");
  it.each([
    {
      name: "one song",
      track: "song" as const,
      items: [item(s1)],
      title: "Remove from slideshow?",
      body: "Remove song.mp3. Photos keep their current timing. Music ends when the remaining songs end, and the rest of the slideshow plays with no audio.",
      legend: null,
    },
    {
      name: "two songs",
      track: "song" as const,
      items: [item(s1), item(s2)],
      title: "Remove 2 audio clips from slideshow?",
      body: "Photos keep their current timing. Music ends when the remaining songs end, and the rest of the slideshow plays with no audio.",
      legend: null,
    },
    {
      name: "one photo",
      track: "visual" as const,
      items: [item(p1)],
      title: "Remove from slideshow?",
      body: "Remove one.jpg.",
      legend: "After removing this clip",
      label: "photos",
    },
    {
      name: "a photo whose asset is gone",
      track: "visual" as const,
      items: [{ clipId: "c", asset: undefined, assetId: "gone-id" }],
      title: "Remove from slideshow?",
      body: "Remove gone-id.",
      legend: "After removing this clip",
      label: "photos",
    },
    {
      name: "two photos",
      track: "visual" as const,
      items: [item(p1), item(p2)],
      title: "Remove 2 clips from slideshow?",
      body: "2 photos selected.",
      legend: "After removing these clips",
      label: "photos",
    },
    {
      name: "a photo and a video",
      track: "visual" as const,
      items: [item(p1), item(v1)],
      title: "Remove 2 clips from slideshow?",
      body: "2 photos/videos selected.",
      legend: "After removing these clips",
      label: "visuals",
    },
  ])("$name", ({ track, items, title, body, legend, label }) => {
    const texts = removalTexts(track, items);
    expect(texts.title).toBe(title);
    expect(texts.body).toBe(body);
    expect(texts.afterRemovalLegend).toBe(legend);
    if (label) expect(texts.visualLabel).toBe(label);
  });

  it("removes from the last position to the first", () => {
    expect(removalOrder(["b", "d", "a"], ["a", "b", "c", "d"])).toEqual(["d", "b", "a"]);
  });
});

describe("drag target", () => {
  // Three cards in a row, 100 px wide with 20 px gaps.
  const boxes: ItemBox[] = [0, 1, 2].map((index) => ({ index, left: index * 120, top: 0, width: 100, height: 100 }));
  it.each([
    { name: "over another card", hit: 2, dragged: 0, pointer: { x: 290, y: 50 }, expected: 2 },
    { name: "over the dragged card itself", hit: 0, dragged: 0, pointer: { x: 50, y: 50 }, expected: null },
    { name: "in the gap nearer the second card", hit: null, dragged: 0, pointer: { x: 225, y: 50 }, expected: 1 },
    { name: "in the gap nearer the third card", hit: null, dragged: 0, pointer: { x: 235, y: 50 }, expected: 2 },
    {
      name: "outside the list, the dragged card excluded",
      hit: null,
      dragged: 2,
      pointer: { x: 900, y: 50 },
      expected: 1,
    },
    { name: "on a tie the first card found wins", hit: null, dragged: 1, pointer: { x: 170, y: 50 }, expected: 0 },
  ])("$name", ({ hit, dragged, pointer, expected }) => {
    expect(reorderTarget(hit, dragged, pointer, boxes)).toBe(expected);
  });

  it.each([
    ["3", 3],
    ["0", 0],
    ["-1", null],
    ["1.5", null],
    ["", null],
    [null, null],
    ["x", null],
  ] as const)("index attribute %j reads as %j", (text, expected) => {
    expect(parseReorderIndex(text)).toBe(expected);
  });
});

describe("import progress line", () => {
  const state = (patch: Partial<typeof IDLE_MEDIA_IMPORT>) => ({ ...IDLE_MEDIA_IMPORT, ...patch });
  it.each([
    { s: state({}), line: null, percent: null },
    { s: state({ phase: "scanning" }), line: "Scanning…", percent: null },
    {
      s: state({ phase: "scanning", stepCompleted: 1, stepTotal: 4, total: 8, completed: 1 }),
      line: "Scanning (1/4)…",
      percent: 13,
    },
    {
      s: state({ phase: "copying", stepCompleted: 2, stepTotal: 3, total: 6, completed: 3 }),
      line: "Copying files (2/3)…",
      percent: 50,
    },
    {
      s: state({ phase: "probing", stepCompleted: 3, stepTotal: 3, total: 4, completed: 3 }),
      line: "Analyzing media (3/3)…",
      percent: 75,
    },
    {
      s: state({ phase: "generating", stepCompleted: 4, stepTotal: 4, total: 4, completed: 4 }),
      line: "Building timeline…",
      percent: 100,
    },
  ])("$line", ({ s, line, percent }) => {
    expect(importStatusLine(s)).toBe(line);
    expect(importPercent(s)).toBe(percent);
  });
});
