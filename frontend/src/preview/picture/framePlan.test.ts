// @vitest-environment node
import { describe, expect, it } from "vitest";
import { photoAsset, videoAsset } from "../../test/fixtures";
import { effectiveTransitionMs } from "../../timeline/model";
import { framePlanAt, pauseMusicSpans, slotPaintParams } from "./framePlan";
import { seg } from "../testing/segments";

describe("frame plan", () => {
  const library = [
    photoAsset("a"),
    photoAsset("b"),
    videoAsset("v", 0),
    photoAsset("p", "/p.jpg", { status: "missing" }),
  ];
  const segments = [
    seg("a", 0, 5000, { transitionOut: { type: "dissolve", durationMs: 1000 } }),
    seg("b", 4000, 8000, { transitionOut: { type: "wipe", durationMs: 1000, wipeDirection: "up" } }),
    seg("v", 7000, 9000),
    seg("p", 9000, 10000),
    seg("gone", 10000, 11000),
  ];

  it.each([
    [1000, "single a"],
    [4500, "dissolve a→b 0.5"],
    [7500, "placeholder Asset unavailable"],
    [8500, "placeholder Asset unavailable"],
    [9500, "placeholder Asset unavailable"],
    [10500, "placeholder Asset unavailable"],
    [12000, "placeholder No clip at playhead"],
  ])("at %d shows %s", (t, expected) => {
    const plan = framePlanAt(segments, library, t);
    const text =
      plan.kind === "placeholder"
        ? `placeholder ${plan.message}`
        : plan.kind === "single"
          ? `single ${plan.slot.segment.clipId}`
          : `${plan.type} ${plan.outgoing.segment.clipId}→${plan.incoming.segment.clipId} ${plan.progress}`;
    expect(text).toBe(expected);
  });

  it("frames a slot with its turn, crop and the player's canvas", () => {
    const slot = {
      asset: photoAsset("a"),
      segment: seg("a", 0, 1000, {
        transform: {
          mode: "static",
          rotationDegrees: 90,
          cropEnabled: true,
          viewportInsets: { left: 0.1, right: 0, top: 0, bottom: 0 },
        },
      }),
    };
    const params = slotPaintParams(slot, { width: 400, height: 300 } as unknown as CanvasImageSource, 500, {
      width: 1280,
      height: 720,
    });
    expect(params).toMatchObject({
      imageWidth: 3000,
      imageHeight: 4000,
      rotationDegrees: 90,
      cropEnabled: true,
      viewportInsets: { left: 0.1, right: 0, top: 0, bottom: 0 },
    });
  });

  it("turns a video only by the clip's own rotation: its frames arrive upright", () => {
    const slot = {
      asset: videoAsset("v", 1000, { rotation: 90 }),
      segment: seg("v", 0, 1000, { transform: { mode: "static", rotationDegrees: 180 } }),
    };
    const params = slotPaintParams(slot, { width: 1080, height: 1920 } as unknown as CanvasImageSource, 0, {
      width: 1280,
      height: 720,
    });
    expect([params.imageWidth, params.imageHeight, params.rotationDegrees]).toEqual([1080, 1920, 180]);
  });

  // The web view draws an image element as its orientation says, so the
  // painter turns it only by the clip's own turn; the framing still sees
  // the upright size.
  it.each([
    [6, 0, [3000, 4000, 0]],
    [6, 90, [4000, 3000, 90]],
    [8, 0, [3000, 4000, 0]],
    [3, 0, [4000, 3000, 0]],
    [5, 270, [4000, 3000, 270]],
  ] as const)("paints an orientation-%d photo turned %d° by the clip only", (orientation, turn, expected) => {
    const slot = {
      asset: photoAsset("o", "/o.jpg", { probe: { width: 4000, height: 3000, orientation } }),
      segment: seg("o", 0, 1000, { transform: { mode: "static", rotationDegrees: turn } }),
    };
    const upright = orientation === 3 ? { width: 4000, height: 3000 } : { width: 3000, height: 4000 };
    const params = slotPaintParams(slot, upright as unknown as CanvasImageSource, 0, { width: 1280, height: 720 });
    expect([params.imageWidth, params.imageHeight, params.rotationDegrees]).toEqual(expected);
  });
});

describe("pause-music spans", () => {
  it("places pause clips like the track does", () => {
    const clips = [
      { durationMs: 3000, transitionOut: { type: "dissolve", durationMs: 500 } },
      { durationMs: 4000, pauseMusic: true, transitionOut: { type: "cut", durationMs: 0 } },
      { durationMs: 3000, pauseMusic: true, transitionOut: { type: "dissolve", durationMs: 300 } },
    ];
    expect(pauseMusicSpans(clips, effectiveTransitionMs)).toEqual([
      [2500, 6500],
      [6500, 9500],
    ]);
  });
});
