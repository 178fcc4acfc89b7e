import { describe, expect, it } from "vitest";
import type { ImageClip } from "../../project/types";
import {
  TimelineGeometry as G,
  drawnRangeAnchor,
  endTrimMediaLimitMs,
  proposeEndTrim,
  proposeStartTrim,
  sliceAtMs,
  type StartTrimInput,
} from "./geometry";

const photo = (id: string, durationMs: number, dissolveMs = 0) =>
  ({
    id,
    assetId: `asset-${id}`,
    durationMs,
    transitionOut: dissolveMs ? { type: "dissolve", durationMs: dissolveMs } : { type: "cut", durationMs: 0 },
  }) as unknown as ImageClip;

describe("zoom steps", () => {
  it.each([
    [0, 0.00125, "All"],
    [6, 0.08, "Medium"],
    [8, 0.32, "Close"],
    [-1, 0.08, "Medium"],
    [9, 0.08, "Medium"],
  ])("index %i gives %f px/ms, %s", (index, scale, label) => {
    expect(G.scale(index)).toBeCloseTo(scale, 10);
    expect(G.label(index)).toBe(label);
  });

  it("steps stay inside the table and the buttons disable at its ends", () => {
    expect([G.step(0, -1), G.step(8, 1), G.step(6, 1)]).toEqual([0, 8, 7]);
    expect([G.canZoomOut(0), G.canZoomIn(8), G.canZoomOut(1), G.canZoomIn(7)]).toEqual([false, false, true, true]);
  });
});

describe("track and block sizes", () => {
  it.each([
    ["zoom 6 on 30 s", 30_000, 6, 2400],
    ["zoom 0 on 30 s keeps the minimum width", 30_000, 0, 320],
    ["an empty timeline", 0, 6, 320],
  ])("%s", (_name, total, index, width) => {
    expect(G.trackWidthPx(total, G.scale(index))).toBe(width);
  });

  it("a 10 ms clip at zoom 0 is drawn at the minimum block width", () => {
    expect(G.blockWidthPx(10, G.scale(0))).toBe(24);
  });

  it("three 5 s photos with 500 ms dissolves start at 0, 4.5 s and 9 s", () => {
    const layouts = G.imageLayouts([photo("a", 5000, 500), photo("b", 5000, 500), photo("c", 5000, 500)], G.scale(6));
    expect(layouts.map((l) => [l.startMs, l.leftPx, l.widthPx])).toEqual([
      [0, 0, 400],
      [4500, 360, 400],
      [9000, 720, 400],
    ]);
  });

  it("pixels and milliseconds convert both ways, and a zero scale maps to 0", () => {
    expect(G.pxToMs(100, 0.08)).toBe(1250);
    expect(G.msToPx(1250, 0.08)).toBe(100);
    expect(G.pxToMs(100, 0)).toBe(0);
  });
});

describe("scrolling", () => {
  it("zooming keeps the playhead where it was on screen", () => {
    // Playhead at 10 s, 200 px from the viewport's left edge at 0.08 px/ms.
    expect(G.anchoredScrollLeft(10_000, 0.08, 0.16, 600)).toBe(1400);
    expect(G.anchoredScrollLeft(1000, 0.08, 0.04, 0)).toBe(0);
  });

  it.each([
    ["visible playhead", 800, 2000, 100, 500, null],
    ["past the right edge", 800, 2000, 100, 950, 926],
    ["before the left edge", 800, 2000, 500, 100, 76],
    ["clamped to the end", 800, 2000, 100, 2900, 2000],
    ["nothing can scroll", 800, 0, 0, 950, null],
    ["no viewport", 0, 2000, 0, 950, null],
    ["a narrow viewport leads by half its width", 20, 2000, 0, 100, 90],
  ])("follow: %s", (_name, viewport, max, left, playheadX, expected) => {
    expect(G.followScrollLeft(viewport, max, left, playheadX)).toBe(expected);
  });

  it.each([
    [0, 1000, 0],
    [499, 1000, 0],
    [500, 1000, 500],
    [1234, 1000, 1000],
    [7, 1, 7],
    [30, 0, 30],
  ])("the drawn blocks follow offset %d of a %d px view from %d", (left, viewport, anchor) => {
    expect(drawnRangeAnchor(left, viewport)).toBe(anchor);
    // Drawn a whole viewport past either edge of the anchor: the view stays covered.
    expect(anchor).toBeLessThanOrEqual(left);
    expect(left + viewport).toBeLessThanOrEqual(anchor + 2 * Math.max(viewport, 1));
  });
});

describe("slicing", () => {
  it.each([
    [300, 1000],
    [3500, 3000],
    [2000, 2000],
  ])("a 4000 ms clip with a 1000 ms transition sliced at %i ms cuts at %i ms", (at, cut) => {
    expect(sliceAtMs(at, 4000, 1000)).toBe(cut);
  });
});

describe("end trim", () => {
  const scale = G.scale(6);
  const video = { startDurationMs: 4000, scale, minimumMs: 500, mediaLimitMs: endTrimMediaLimitMs(true, 10_000, 2000) };

  it.each([
    ["far right stops at what is left of the file", 100_000, 8000],
    ["far left stops at its own transition", -100_000, 500],
    ["a small drag moves by whole milliseconds", 8, 4100],
    ["a release without moving keeps the duration", 0, 4000],
  ])("video: %s", (_name, deltaPx, expected) => {
    expect(proposeEndTrim({ ...video, deltaPx })).toBe(expected);
  });

  it("a photo has no media limit", () => {
    expect(endTrimMediaLimitMs(false, null, 0)).toBeNull();
    expect(proposeEndTrim({ startDurationMs: 4000, scale, minimumMs: 0, mediaLimitMs: null, deltaPx: 8000 })).toBe(
      104_000,
    );
  });

  it("a clip without a probed length has no limit", () => {
    expect(endTrimMediaLimitMs(true, undefined, 0)).toBeNull();
  });
});

describe("start trim", () => {
  const scale = G.scale(6);
  const song: StartTrimInput = {
    startDurationMs: 5000,
    startSourceStartMs: 1000,
    deltaPx: 0,
    scale,
    minimumMs: 0,
    probedDurationMs: 60_000,
    previous: { durationMs: 10_000, transitionMs: 0 },
  };
  const px = (ms: number) => ms * scale;

  it.each<[string, Partial<StartTrimInput>, { sourceStartMs: number; durationMs: number } | null]>([
    ["a song lengthened by 3000 ms from source 1000", { deltaPx: px(-3000) }, { sourceStartMs: 0, durationMs: 8000 }],
    ["shortened by 1000 ms", { deltaPx: px(1000) }, { sourceStartMs: 2000, durationMs: 4000 }],
    ["not moved", { deltaPx: 0 }, { sourceStartMs: 1000, durationMs: 5000 }],
    ["the first clip cannot grow to the left", { deltaPx: px(-500), previous: null }, null],
    ["shortened below its own transition", { deltaPx: px(4600), minimumMs: 500 }, null],
    ["past the end of the media", { deltaPx: px(-500), probedDurationMs: 5800 }, null],
    [
      "more than the previous clip can give up while keeping its transition",
      { deltaPx: px(-1500), previous: { durationMs: 2000, transitionMs: 1000 } },
      null,
    ],
  ])("%s", (_name, change, expected) => {
    expect(proposeStartTrim({ ...song, ...change })).toEqual(expected);
  });
});
