// @vitest-environment node
import { describe, expect, it } from "vitest";
import table from "../../../../config/framing-cases.json";
import { normalizeQuarterTurn, swapForRotation, type QuarterTurn } from "../../framing";
import type { ImageTransform, TransformKeyframe, ViewportInsets } from "../../project/types";
import { canvasSizeForLongEdge, PREVIEW_ASPECT_RATIO } from "./canvasSize";
import {
  paintDissolve,
  paintFrame,
  paintPlaceholder,
  paintWipe,
  wipeRevealRect,
  type FramePaintParams,
} from "./framePainter";
import { clampedFramingAt, clampFraming, scaleRegime, viewportGeometry, coverRatioOf } from "./geometry";
import { recordingContext, type Point, type RecordedDraw } from "../testing/recordingContext";

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}
interface Expected {
  regime: string;
  clampedKeyframe: TransformKeyframe;
  picture: Box;
  visibleSource: Box;
  visibleCanvas: Box;
  mask?: Box;
}
interface Size {
  width: number;
  height: number;
}

const TOLERANCE_PX = 1;

function bounds(points: Point[]): Box {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

function corners(b: Box): Point[] {
  return [
    { x: b.x, y: b.y },
    { x: b.x + b.width, y: b.y },
    { x: b.x, y: b.y + b.height },
    { x: b.x + b.width, y: b.y + b.height },
  ];
}

function intersect(a: Box, b: Box): Box {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  return {
    x,
    y,
    width: Math.min(a.x + a.width, b.x + b.width) - x,
    height: Math.min(a.y + a.height, b.y + b.height) - y,
  };
}

/** A point of the stored (unturned) picture, in the turned picture's pixels. */
function turnedPoint(p: Point, q: QuarterTurn, stored: Size): Point {
  switch (q) {
    case 90:
      return { x: stored.height - p.y, y: p.x };
    case 180:
      return { x: stored.width - p.x, y: stored.height - p.y };
    case 270:
      return { x: p.y, y: stored.width - p.x };
    default:
      return p;
  }
}

function expectBox(actual: Box, expected: Box, what: string) {
  for (const key of ["x", "y", "width", "height"] as const) {
    expect(
      Math.abs(actual[key] - expected[key]),
      `${what}.${key}: ${actual[key]} vs ${expected[key]}`,
    ).toBeLessThanOrEqual(TOLERANCE_PX);
  }
}

interface PaintCase {
  name: string;
  source: Size;
  rotationDegrees: number;
  canvas: Size;
  keyframe: TransformKeyframe;
  cropEnabled?: boolean;
  viewportInsets?: ViewportInsets;
  expected: Expected;
}

function paintCase(c: PaintCase, natural: Size) {
  const q = normalizeQuarterTurn(c.rotationDegrees);
  const turned = swapForRotation(c.source.width, c.source.height, q);
  const params: FramePaintParams = {
    imageWidth: turned.width,
    imageHeight: turned.height,
    canvasWidth: c.canvas.width,
    canvasHeight: c.canvas.height,
    keyframe: c.keyframe,
    rotationDegrees: q,
    cropEnabled: c.cropEnabled ?? false,
    ...(c.viewportInsets ? { viewportInsets: c.viewportInsets } : {}),
  };
  const rec = recordingContext();
  const source = { width: natural.width, height: natural.height };
  paintFrame(rec.context, source as unknown as CanvasImageSource, params);
  expect(rec.fills[0]).toEqual({ style: "#000000", x: 0, y: 0, width: c.canvas.width, height: c.canvas.height });
  expect(rec.draws).toHaveLength(1);
  const draw = rec.draws[0] as RecordedDraw;
  // Never samples outside the frame source.
  expect(draw.sx).toBeGreaterThanOrEqual(-1e-6);
  expect(draw.sy).toBeGreaterThanOrEqual(-1e-6);
  expect(draw.sx + draw.sw).toBeLessThanOrEqual(natural.width + 1e-6);
  expect(draw.sy + draw.sh).toBeLessThanOrEqual(natural.height + 1e-6);

  const picture = bounds(corners({ x: 0, y: 0, ...natural }).map(draw.toCanvas));
  const visibleCanvas = intersect(picture, { x: 0, y: 0, ...c.canvas });
  const toStored = (p: Point) => ({
    x: (p.x * c.source.width) / natural.width,
    y: (p.y * c.source.height) / natural.height,
  });
  const visibleSource = bounds(corners(visibleCanvas).map((p) => turnedPoint(toStored(draw.toSource(p)), q, c.source)));
  expectBox(picture, c.expected.picture, "picture");
  expectBox(visibleCanvas, c.expected.visibleCanvas, "visibleCanvas");
  expectBox(visibleSource, c.expected.visibleSource, "visibleSource");
  if (c.expected.mask) {
    expect(draw.clips).toHaveLength(1);
    expectBox(draw.clips[0] as Box, c.expected.mask, "mask");
  } else {
    expect(draw.clips).toEqual([]);
  }
  return params;
}

const cases = table.cases as unknown as PaintCase[];
const halfSize = (s: Size): Size => ({ width: Math.round(s.width / 2), height: Math.round(s.height / 2) });

describe("painted geometry follows the shared framing table", () => {
  describe.each([
    ["the file's own pixels", (s: Size) => s],
    ["a downscaled copy", halfSize],
  ])("drawn from %s", (_label, naturalOf) => {
    it.each(cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
      const params = paintCase(c, naturalOf(c.source));
      const g = viewportGeometry(params.imageWidth, params.imageHeight, params.canvasWidth, params.canvasHeight);
      const k = clampFraming(c.keyframe, g);
      expect(k.scale).toBeCloseTo(c.expected.clampedKeyframe.scale, 4);
      expect(k.panX).toBeCloseTo(c.expected.clampedKeyframe.panX, 4);
      expect(k.panY).toBeCloseTo(c.expected.clampedKeyframe.panY, 4);
      expect(scaleRegime(k.scale, coverRatioOf(g))).toBe(c.expected.regime);
    });
  });

  interface MoveCase {
    name: string;
    source: Size;
    rotationDegrees: number;
    canvas: Size;
    from: TransformKeyframe;
    to: TransformKeyframe;
    frames: Array<{ progress: number; expected: Expected }>;
  }
  const moves = table.moves as unknown as MoveCase[];
  const frames = moves.flatMap((m) => m.frames.map((f) => [`${m.name} at ${f.progress}`, m, f] as const));

  it.each(frames)("move %s", (_name, m, f) => {
    const q = normalizeQuarterTurn(m.rotationDegrees);
    const turned = swapForRotation(m.source.width, m.source.height, q);
    const transform: ImageTransform = { mode: "kenBurns", kenBurns: { from: m.from, to: m.to, easing: "linear" } };
    const keyframe = clampedFramingAt(
      f.progress,
      transform,
      turned.width,
      turned.height,
      m.canvas.width,
      m.canvas.height,
    );
    paintCase(
      {
        name: m.name,
        source: m.source,
        rotationDegrees: m.rotationDegrees,
        canvas: m.canvas,
        keyframe,
        expected: f.expected,
      },
      halfSize(m.source),
    );
  });
});

describe("framing edge cases", () => {
  const photo = (keyframe: TransformKeyframe): FramePaintParams => ({
    imageWidth: 4000,
    imageHeight: 3000,
    canvasWidth: 1280,
    canvasHeight: 720,
    keyframe,
    rotationDegrees: 0,
    cropEnabled: false,
  });
  const drawn = (params: FramePaintParams, natural: Size = { width: 4000, height: 3000 }) => {
    const rec = recordingContext();
    paintFrame(rec.context, natural as unknown as CanvasImageSource, params);
    return rec;
  };

  it.each([
    ["contain fit", { scale: 1, panX: 0.5, panY: 0.5 }, [0, 0, 4000, 3000], [160, 0, 960, 720]],
    ["crop at scale 2", { scale: 2, panX: 0.5, panY: 0.5 }, [666.667, 750, 2666.667, 1500], [0, 0, 1280, 720]],
    ["zoom out to the top left", { scale: 0.5, panX: 0, panY: 0 }, [0, 0, 4000, 3000], [0, 0, 480, 360]],
    ["zoom out to the bottom right", { scale: 0.5, panX: 1, panY: 1 }, [0, 0, 4000, 3000], [800, 360, 480, 360]],
    ["grow with panY 0", { scale: 1.2, panX: 0.5, panY: 0 }, [0, 0, 4000, 3000], [64, -144, 1152, 864]],
    ["grow with panY 1", { scale: 1.2, panX: 0.5, panY: 1 }, [0, 0, 4000, 3000], [64, 0, 1152, 864]],
  ])("a 4000×3000 photo on 1280×720, %s", (_name, keyframe, src, dest) => {
    const rec = drawn(photo(keyframe));
    const d = rec.draws[0] as RecordedDraw;
    [d.sx, d.sy, d.sw, d.sh].forEach((v, i) => expect(v).toBeCloseTo(src[i] as number, 2));
    const a = d.toCanvas({ x: d.sx, y: d.sy });
    const b = d.toCanvas({ x: d.sx + d.sw, y: d.sy + d.sh });
    [a.x, a.y, b.x - a.x, b.y - a.y].forEach((v, i) => expect(v).toBeCloseTo(dest[i] as number, 2));
  });

  it.each([
    [10, 1.5, 3],
    [10, 4, 4],
    [0.2, 1.5, 0.5],
  ])("scale %d with cover ratio %d is shown at %d", (scale, cover, shown) => {
    // A picture cover× wider than the canvas's shape has that cover ratio.
    const g = viewportGeometry(1600 * cover, 900, 1600, 900);
    expect(coverRatioOf(g)).toBeCloseTo(cover);
    expect(clampFraming({ scale, panX: -1, panY: 2 }, g)).toEqual({ scale: expect.closeTo(shown), panX: 0, panY: 1 });
  });

  it("masks to the inset band and frames against the whole canvas", () => {
    const rec = drawn({
      ...photo({ scale: 1, panX: 0.5, panY: 0.5 }),
      cropEnabled: true,
      viewportInsets: { left: 0.1, right: 0.1, top: 0, bottom: 0 },
    });
    const d = rec.draws[0] as RecordedDraw;
    expect(d.clips).toEqual([{ x: 128, y: 0, width: 1024, height: 720 }]);
    expect(d.toCanvas({ x: 0, y: 0 })).toEqual({ x: 160, y: 0 });
    const none = drawn({ ...photo({ scale: 1, panX: 0.5, panY: 0.5 }), cropEnabled: true });
    expect((none.draws[0] as RecordedDraw).clips).toEqual([{ x: 0, y: 0, width: 1280, height: 720 }]);
  });

  it("turns a sideways video frame to fill the canvas", () => {
    const rec = drawn(
      { ...photo({ scale: 1, panX: 0.5, panY: 0.5 }), imageWidth: 1920, imageHeight: 1080, rotationDegrees: 90 },
      { width: 1080, height: 1920 },
    );
    const d = rec.draws[0] as RecordedDraw;
    const picture = bounds(corners({ x: 0, y: 0, width: 1080, height: 1920 }).map(d.toCanvas));
    expectBox(picture, { x: 0, y: 0, width: 1280, height: 720 }, "picture");
    // The stored frame's top-left corner ends up at the top right.
    const topLeft = d.toCanvas({ x: 0, y: 0 });
    expect(topLeft.x).toBeCloseTo(1280);
    expect(topLeft.y).toBeCloseTo(0);
  });

  it("draws nothing from a source without data", () => {
    const rec = drawn(photo({ scale: 1, panX: 0.5, panY: 0.5 }), { width: 0, height: 0 });
    expect(rec.draws).toEqual([]);
    expect(rec.fills).toEqual([{ style: "#000000", x: 0, y: 0, width: 1280, height: 720 }]);
  });
});

describe("transitions and placeholder", () => {
  const params: FramePaintParams = {
    imageWidth: 320,
    imageHeight: 180,
    canvasWidth: 320,
    canvasHeight: 180,
    keyframe: { scale: 1, panX: 0.5, panY: 0.5 },
    rotationDegrees: 0,
    cropEnabled: false,
  };
  const a = { width: 320, height: 180, name: "A" } as unknown as CanvasImageSource;
  const b = { width: 320, height: 180, name: "B" } as unknown as CanvasImageSource;

  it.each([
    ["left", 0.25, { x: 240, y: 0, width: 80, height: 180 }],
    ["right", 0.25, { x: 0, y: 0, width: 80, height: 180 }],
    ["up", 1, { x: 0, y: 0, width: 320, height: 180 }],
    ["down", 0.5, { x: 0, y: 0, width: 320, height: 90 }],
    ["sideways", 0.5, { x: 0, y: 0, width: 320, height: 90 }],
    ["left", -1, { x: 320, y: 0, width: 0, height: 180 }],
  ])("wipe %s at %d reveals %j", (direction, p, band) => {
    expect(wipeRevealRect(direction, 320, 180, p)).toEqual(band);
  });

  it("wipes the incoming picture in over the outgoing one", () => {
    const rec = recordingContext();
    paintWipe(rec.context, a, b, params, params, "left", 0.5);
    expect(rec.draws.map((d) => (d.source as { name: string }).name)).toEqual(["A", "B"]);
    expect((rec.draws[1] as RecordedDraw).clips).toEqual([{ x: 160, y: 0, width: 160, height: 180 }]);
    const none = recordingContext();
    paintWipe(none.context, a, b, params, params, "left", 0);
    expect(none.draws).toHaveLength(1);
  });

  it("blends a dissolve as (1 − p) A + p B", () => {
    const rec = recordingContext();
    paintDissolve(rec.context, a, b, params, params, 0.3);
    expect(rec.fills).toHaveLength(1);
    const [first, second] = rec.draws as [RecordedDraw, RecordedDraw];
    expect([first.alpha, first.composite]).toEqual([expect.closeTo(0.7), "source-over"]);
    expect([second.alpha, second.composite]).toEqual([0.3, "lighter"]);
  });

  it("writes the placeholder message centred", () => {
    const rec = recordingContext();
    paintPlaceholder(rec.context, 320, 180);
    expect(rec.fills.map((f) => f.style)).toEqual(["#000000", "#1a1a1a"]);
    expect(rec.texts).toEqual([
      { text: "Asset unavailable", x: 160, y: 90, font: "16px system-ui, sans-serif", style: "#888888" },
    ]);
  });

  it("writes the message at a size that stays readable when the preview shows its canvas scaled down", () => {
    const rec = recordingContext();
    paintPlaceholder(rec.context, 1280, 720, "No clip at playhead");
    expect(rec.texts).toEqual([
      { text: "No clip at playhead", x: 640, y: 360, font: "60px system-ui, sans-serif", style: "#888888" },
    ]);
  });

  it("sizes canvases at 16:9", () => {
    expect(PREVIEW_ASPECT_RATIO).toBe("16 / 9");
    expect(canvasSizeForLongEdge(1280)).toEqual({ width: 1280, height: 720 });
    expect(canvasSizeForLongEdge(320)).toEqual({ width: 320, height: 180 });
    expect(canvasSizeForLongEdge(100)).toEqual({ width: 100, height: 56 });
  });
});
