import { describe, expect, it } from "vitest";
import type { ImageTransform } from "../../project/types";
import { image, photoAsset, videoAsset } from "../../test/fixtures";
import {
  changeTransitionType,
  clickDirection,
  dragCropEdge,
  durationResetDisabled,
  durationResetTarget,
  fillCanvas,
  initialDraft,
  inspectorOperations,
  needsPauseMusicConfirmation,
  possibleMotions,
  readDurationInput,
  rotateBy,
  setCropping,
  withInsets,
  zoomSliderMax,
} from "./draft";

const canvas = { width: 1280, height: 720 };
const photo = photoAsset("a-p1");
const video = videoAsset("a-v1", 8000);

describe("inspector draft to timeline operations", () => {
  it.each([
    {
      name: "an untouched video saves the still framing",
      clip: image("v1", 4000, { assetId: "a-v1" }),
      asset: video,
      expected: {
        transform: { mode: "static", static: { scale: 1, panX: 0.5, panY: 0.5 } },
        volume: 1,
        pauseMusic: false,
      },
    },
    {
      name: "an untouched photo saves the default zoom-in",
      clip: image("p1", 6000, { assetId: "a-p1" }),
      asset: photo,
      expected: {
        transform: {
          mode: "kenBurns",
          kenBurns: {
            from: { scale: 1, panX: 0.5, panY: 0.5 },
            to: { scale: 1.1, panX: 0.5, panY: 0.5 },
            easing: "linear",
            zoomMotion: "in",
          },
        },
      },
    },
  ])("$name", ({ clip, asset, expected }) => {
    const ops = inspectorOperations(clip, asset, initialDraft(clip, asset), undefined);
    expect(ops).toHaveLength(1);
    const op = ops[0]!;
    expect(op.type).toBe("apply_visual_clip_behavior");
    if (op.type !== "apply_visual_clip_behavior") return;
    expect(op.transform).toEqual(expected.transform);
    expect(op.transitionOut).toEqual({ type: "cut", durationMs: 0 });
    expect(op.durationMs).toBe(clip.durationMs);
    if (asset.kind === "video") {
      expect(op.volume).toBe(expected.volume);
      expect(op.pauseMusic).toBe(expected.pauseMusic);
    } else {
      expect("volume" in op).toBe(false);
      expect("pauseMusic" in op).toBe(false);
    }
  });

  it("sends the duration reset first when one was requested", () => {
    const clip = image("p1", 2000, { assetId: "a-p1", usesCustomDuration: true });
    const ops = inspectorOperations(clip, photo, initialDraft(clip, photo), { resetDuration: true });
    expect(ops.map((o) => o.type)).toEqual(["reset_photo_clip_duration", "apply_visual_clip_behavior"]);
  });

  it("asks about pause music only for a video whose switch changed", () => {
    const clip = image("v1", 4000, { assetId: "a-v1" });
    const draft = initialDraft(clip, video);
    expect(needsPauseMusicConfirmation(clip, video, draft)).toBe(false);
    expect(needsPauseMusicConfirmation(clip, video, { ...draft, pauseMusic: true })).toBe(true);
    expect(needsPauseMusicConfirmation(clip, photo, { ...draft, pauseMusic: true })).toBe(false);
  });
});

describe("framing edits", () => {
  const atEdge: ImageTransform = {
    mode: "kenBurns",
    kenBurns: { from: { scale: 1, panX: 1, panY: 0.5 }, to: { scale: 1.1, panX: 1, panY: 0.5 }, easing: "linear" },
  };
  it("a start framing at the right edge rules out panning right", () => {
    expect(possibleMotions(atEdge).right).toBe(false);
    expect(possibleMotions(atEdge).left).toBe(true);
  });

  it("pan right from the centre moves the end to 0.65; a second click removes the direction", () => {
    const start: ImageTransform = { mode: "static", static: { scale: 1, panX: 0.5, panY: 0.5 } };
    const once = clickDirection(start, "right");
    expect(once.mode).toBe("kenBurns");
    expect(once.kenBurns?.to.panX).toBeCloseTo(0.65, 10);
    expect(once.kenBurns?.direction).toBe("right");
    const twice = clickDirection(once, "right");
    expect(twice.kenBurns?.direction).toBeUndefined();
    expect(twice.kenBurns?.to.panX).toBe(0.5);
  });

  it.each([
    { from: undefined, delta: -90 as const, expected: 270 },
    { from: 270, delta: 90 as const, expected: 0 },
    { from: 90, delta: 90 as const, expected: 180 },
  ])("rotating $delta from $from gives $expected", ({ from, delta, expected }) => {
    const t: ImageTransform = { mode: "static", ...(from !== undefined ? { rotationDegrees: from } : {}) };
    expect(rotateBy(t, delta).rotationDegrees).toBe(expected);
  });

  it("fill canvas of a 3000×2000 photo on 1280×720 covers it, centred and still, keeping the turn", () => {
    const t: ImageTransform = {
      mode: "kenBurns",
      cropEnabled: true,
      viewportInsets: { left: 0.1, right: 0, top: 0, bottom: 0 },
      rotationDegrees: 90,
      kenBurns: { from: { scale: 2, panX: 0, panY: 0 }, to: { scale: 2, panX: 0, panY: 0 }, easing: "linear" },
    };
    const filled = fillCanvas(t, { width: 3000, height: 2000 }, canvas);
    expect(filled.mode).toBe("static");
    expect(filled.static?.scale).toBeCloseTo(1.1852, 4);
    expect(filled.static?.panX).toBe(0.5);
    expect(filled.static?.panY).toBe(0.5);
    expect(filled.rotationDegrees).toBe(90);
    expect(filled.cropEnabled).toBeUndefined();
    expect(filled.viewportInsets).toBeUndefined();
    expect(filled.kenBurns).toBeUndefined();
  });

  it("the zoom slider reaches the cover scale when it is above 3", () => {
    expect(zoomSliderMax(null, canvas)).toBe(3);
    expect(zoomSliderMax({ width: 3000, height: 2000 }, canvas)).toBe(3);
    expect(zoomSliderMax({ width: 1000, height: 4000 }, canvas)).toBeCloseTo(7.1111, 3);
  });

  it("cropping off keeps the insets for later; insets are taken only while cropping is on", () => {
    const insets = { left: 0.2, right: 0.1, top: 0, bottom: 0 };
    const on = withInsets(setCropping({ mode: "static" }, true), insets);
    expect(on).toMatchObject({ cropEnabled: true, viewportInsets: insets });
    const off = setCropping(on, false);
    expect("cropEnabled" in off).toBe(false);
    expect(off.viewportInsets).toEqual(insets);
    expect(withInsets(off, { ...insets, left: 0.3 })).toBe(off);
    expect(withInsets(on, { left: 0.6, right: 0.5, top: 0, bottom: 0 })).toBe(on);
    expect(withInsets(on, { left: 0, right: 0, top: 0, bottom: 0 }).viewportInsets).toBeUndefined();
  });

  it("a crop drag that would leave less than 1 % visible goes back to where it began", () => {
    const start = { left: 0.1, right: 0.2, top: 0, bottom: 0 };
    expect(dragCropEdge(start, "left", 128, 1280).left).toBeCloseTo(0.2, 10);
    expect(dragCropEdge(start, "right", -128, 1280).right).toBeCloseTo(0.3, 10);
    expect(dragCropEdge(start, "left", 1000, 1280)).toEqual(start);
    expect(dragCropEdge(start, "left", -1000, 1280).left).toBe(0);
    expect(dragCropEdge(start, "left", 50, 0)).toEqual(start);
  });
});

describe("duration field and reset", () => {
  it.each([
    { text: "2.04", expected: 2040 },
    { text: "2", expected: null },
    { text: "2.0", expected: null },
    { text: "0", expected: null },
    { text: "-1", expected: null },
    { text: "", expected: null },
    { text: "abc", expected: null },
  ])("typing $text on a 2.0 s clip gives $expected", ({ text, expected }) => {
    expect(readDurationInput(text, 2000)).toBe(expected);
  });

  it.each([
    { name: "at the default, no custom duration", duration: 6000, custom: false, requested: false, disabled: true },
    { name: "at the default with a custom duration", duration: 6000, custom: true, requested: false, disabled: false },
    { name: "off the default", duration: 2000, custom: false, requested: false, disabled: false },
    { name: "already requested", duration: 2000, custom: true, requested: true, disabled: true },
  ])("the reset button $name: disabled $disabled", ({ duration, custom, requested, disabled }) => {
    const target = durationResetTarget(photo, 6000);
    expect(target).toBe(6000);
    expect(durationResetDisabled(target, requested, duration, custom)).toBe(disabled);
  });

  it("has no reset target for a video or without a project", () => {
    expect(durationResetTarget(video, 6000)).toBeNull();
    expect(durationResetTarget(photo, undefined)).toBeNull();
    expect(durationResetDisabled(null, false, 1, true)).toBe(true);
  });
});

describe("transition edits", () => {
  it.each([
    {
      from: { type: "cut" as const, durationMs: 0 },
      to: "dissolve" as const,
      expected: { type: "dissolve", durationMs: 500 },
    },
    {
      from: { type: "wipe" as const, durationMs: 700, wipeDirection: "up" as const },
      to: "dissolve" as const,
      expected: { type: "dissolve", durationMs: 700 },
    },
    {
      from: { type: "dissolve" as const, durationMs: 300 },
      to: "wipe" as const,
      expected: { type: "wipe", durationMs: 300, wipeDirection: "left" },
    },
    { from: { type: "wipe" as const, durationMs: 300 }, to: "cut" as const, expected: { type: "cut", durationMs: 0 } },
  ])("$from.type → $to", ({ from, to, expected }) => {
    expect(changeTransitionType(from, to)).toEqual(expected);
  });
});
