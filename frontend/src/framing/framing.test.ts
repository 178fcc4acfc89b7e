// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ImageTransform, MediaAsset } from "../project/types";
import { deepFreeze } from "../test/freeze";
import { photoAsset, videoAsset } from "../test/fixtures";
import {
  availableMotions,
  coverScale,
  defaultPhotoTransform,
  defaultTransformFor,
  defaultVideoTransform,
  effectiveRotation,
  framingAt,
  hasInsets,
  inferKenBurnsMotion,
  kenBurnsFrom,
  naturalSize,
  normalizeQuarterTurn,
  orientationTurn,
  rotateQuarterTurns,
  sourceDimensions,
  visibleRectForInsets,
} from "./index";

const kf = (scale: number, panX: number, panY: number) => ({ scale, panX, panY });

describe("framingAt", () => {
  const move: ImageTransform = deepFreeze({
    mode: "kenBurns",
    kenBurns: { from: kf(1, 0.2, 0.4), to: kf(2, 0.6, 0.8), easing: "linear" },
  });

  it.each([
    [-0.2, kf(1, 0.2, 0.4)],
    [1.7, kf(2, 0.6, 0.8)],
    [0.5, kf(1.5, 0.4, 0.6)],
  ])("moves linearly at progress %d", (progress, expected) => {
    const at = framingAt(progress, move);
    expect(at.scale).toBeCloseTo(expected.scale);
    expect(at.panX).toBeCloseTo(expected.panX);
    expect(at.panY).toBeCloseTo(expected.panY);
  });

  it("falls back from static to the move's start, then to the centred fit", () => {
    expect(framingAt(0.7, { mode: "static", kenBurns: move.kenBurns })).toEqual(kf(1, 0.2, 0.4));
    expect(framingAt(0.7, { mode: "static" })).toEqual(kf(1, 0.5, 0.5));
  });
});

describe("kenBurnsFrom", () => {
  it.each([
    [kf(1, 0.5, 0.5), { zoomMotion: "in" as const }, { to: kf(1.1, 0.5, 0.5), zoomMotion: "in" }],
    [kf(3, 0.5, 0.5), { zoomMotion: "in" as const }, { to: kf(3, 0.5, 0.5) }],
    [kf(4, 0.5, 0.5), { direction: "left" as const }, { to: kf(3, 0.35, 0.5), direction: "left" }],
    [kf(1, 0.1, 0.5), { direction: "left" as const }, { to: kf(1, 0, 0.5), direction: "left" }],
    [kf(1, 0, 0.5), { direction: "left" as const }, { to: kf(1, 0, 0.5) }],
    [kf(0.4, 0.5, 1), { direction: "down" as const, zoomMotion: "out" as const }, { to: kf(0.5, 0.5, 1) }],
  ])("from %j with %j", (start, motion, expected) => {
    const params = kenBurnsFrom(deepFreeze(start), motion);
    expect(params.from).toEqual(start);
    expect(params.to.scale).toBeCloseTo(expected.to.scale);
    expect(params.to.panX).toBeCloseTo(expected.to.panX);
    expect(params.to.panY).toBeCloseTo(expected.to.panY);
    expect(params.easing).toBe("linear");
    expect(params.direction).toBe((expected as { direction?: string }).direction);
    expect(params.zoomMotion).toBe((expected as { zoomMotion?: string }).zoomMotion);
    expect(Object.keys(params).filter((k) => k === "direction" || k === "zoomMotion")).toEqual(
      Object.keys(expected).filter((k) => k !== "to"),
    );
  });

  it("offers only the motions the start allows", () => {
    expect(availableMotions(kf(3, 0, 1))).toEqual({
      up: true,
      down: false,
      left: false,
      right: true,
      zoomIn: false,
      zoomOut: true,
    });
  });
});

describe("inferKenBurnsMotion", () => {
  it.each([
    [kf(1, 0.5, 0.5), kf(1, 0.35, 0.6), { direction: "left" }],
    [kf(1, 0.5, 0.5), kf(1, 0.6, 0.4), { direction: "right" }],
    [kf(1, 0.5, 0.5), kf(1, 0.5, 0.3), { direction: "up" }],
    [kf(1, 0.5, 0.5), kf(1.1, 0.5, 0.5), { zoomMotion: "in" }],
    [kf(1, 0.5, 0.5), kf(0.9, 0.5, 0.65), { direction: "down", zoomMotion: "out" }],
    [kf(1, 0.5, 0.5), kf(1.00005, 0.50005, 0.5), {}],
  ])("%j → %j reads %j", (from, to, motion) => {
    expect(inferKenBurnsMotion(from, to)).toEqual(motion);
  });
});

describe("default framings", () => {
  it("zooms photos in and holds videos centred", () => {
    expect(defaultPhotoTransform()).toEqual({
      mode: "kenBurns",
      kenBurns: {
        from: kf(1, 0.5, 0.5),
        to: { scale: expect.closeTo(1.1), panX: 0.5, panY: 0.5 },
        easing: "linear",
        zoomMotion: "in",
      },
    });
    expect(defaultVideoTransform()).toEqual({ mode: "static", static: kf(1, 0.5, 0.5) });
    expect(defaultTransformFor(undefined, undefined).mode).toBe("kenBurns");
    expect(defaultTransformFor(undefined, videoAsset("v", 1000)).mode).toBe("static");
    const stored: ImageTransform = { mode: "static", static: kf(2, 0.1, 0.1) };
    expect(defaultTransformFor(stored, videoAsset("v", 1000))).toBe(stored);
  });
});

describe("fill and insets", () => {
  it("computes the cover scale", () => {
    expect(coverScale(4000, 3000, 1920, 1080)).toBeCloseTo(4 / 3);
    expect(coverScale(1920, 1080, 3840, 2160)).toBe(1);
    expect(coverScale(100, 100, 0, 100)).toBe(1);
  });

  it("cuts insets from the canvas", () => {
    expect(visibleRectForInsets(1920, 1080, { left: 0.1, right: 0.1, top: 0, bottom: 0 })).toEqual({
      x: 192,
      y: 0,
      width: 1536,
      height: 1080,
    });
    expect(visibleRectForInsets(100, 100, undefined)).toEqual({ x: 0, y: 0, width: 100, height: 100 });
    expect(hasInsets({ left: 0, right: 0, top: 0, bottom: 0 })).toBe(false);
    expect(hasInsets({ left: 0, right: 0, top: 0.01, bottom: 0 })).toBe(true);
  });
});

describe("rotation", () => {
  it.each([
    [-90, 270],
    [44, 0],
    [45, 90],
    [135, 180],
    [225, 270],
    [315, 0],
    [405, 90],
    [-45, 0],
  ])("normalizeQuarterTurn(%d) = %d", (degrees, turn) => {
    expect(normalizeQuarterTurn(degrees)).toBe(turn);
  });

  it("adds a video's probed rotation before taking the quarter turn", () => {
    const video = videoAsset("v", 1000, { rotation: 90 });
    expect(effectiveRotation(video, { rotationDegrees: 90 })).toBe(180);
    expect(effectiveRotation(video, { rotationDegrees: 270 })).toBe(0);
    expect(effectiveRotation(photoAsset("p", "/p.jpg", { probe: { width: 1, height: 1, rotation: 90 } }), {})).toBe(0);
    expect(rotateQuarterTurns(undefined, -90)).toBe(270);
  });

  // Stored 4000×3000 rows: the orientation's turn is added to the clip's own
  // as a video's probed rotation is, so framing sees the upright picture.
  it.each([
    [1, 0, false, 0, { width: 4000, height: 3000 }, { width: 3000, height: 4000 }],
    [2, 0, true, 0, { width: 4000, height: 3000 }, { width: 3000, height: 4000 }],
    [3, 180, false, 180, { width: 4000, height: 3000 }, { width: 3000, height: 4000 }],
    [4, 180, true, 180, { width: 4000, height: 3000 }, { width: 3000, height: 4000 }],
    [5, 270, true, 270, { width: 3000, height: 4000 }, { width: 4000, height: 3000 }],
    [6, 90, false, 90, { width: 3000, height: 4000 }, { width: 4000, height: 3000 }],
    [7, 90, true, 90, { width: 3000, height: 4000 }, { width: 4000, height: 3000 }],
    [8, 270, false, 270, { width: 3000, height: 4000 }, { width: 4000, height: 3000 }],
  ] as const)(
    "orientation %d turns %d° (mirrored %s) before the clip's turn",
    (o, degrees, mirrored, eff, upright, turned) => {
      expect(orientationTurn(o)).toEqual({ degrees, mirrored });
      const photo = photoAsset("p", "/p.jpg", { probe: { width: 4000, height: 3000, orientation: o } });
      expect(effectiveRotation(photo, {})).toBe(eff);
      expect(effectiveRotation(photo, { rotationDegrees: 90 })).toBe(normalizeQuarterTurn(eff + 90));
      expect(sourceDimensions(photo)).toEqual(upright);
      expect(sourceDimensions(photo, undefined, {})).toEqual(upright);
      expect(sourceDimensions(photo, undefined, { rotationDegrees: 90 })).toEqual(turned);
    },
  );

  it.each([undefined, null, 0, 9, 65535])("an orientation of %s counts as upright", (o) => {
    expect(orientationTurn(o)).toEqual({ degrees: 0, mirrored: false });
  });

  it("swaps the source size for sideways rotations", () => {
    const photo: MediaAsset = photoAsset("p");
    expect(sourceDimensions(photo, undefined, { rotationDegrees: 90 })).toEqual({ width: 3000, height: 4000 });
    expect(sourceDimensions(photo)).toEqual({ width: 4000, height: 3000 });
    expect(sourceDimensions(videoAsset("v", 1000, { rotation: -90 }))).toEqual({ width: 1080, height: 1920 });
    expect(naturalSize(undefined, { naturalWidth: 640, naturalHeight: 480 })).toEqual({ width: 640, height: 480 });
    expect(naturalSize(undefined)).toEqual({ width: 1920, height: 1080 });
  });
});
