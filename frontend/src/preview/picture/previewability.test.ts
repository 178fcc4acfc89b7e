// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { MediaAsset } from "../../project/types";
import { photoAsset, videoAsset } from "../../test/fixtures";
import type { FrameSource } from "./framePainter";
import { canPlayVideoNatively } from "./nativeVideo";
import { isPreviewable, mayStartVideoPlayback, transitionSourceMode } from "./previewability";

describe("previewability", () => {
  it.each([
    ["a ready photo", photoAsset("p"), true],
    ["a photo that failed its probe", photoAsset("p", "/p.jpg", { status: "probe_failed" }), false],
    ["a ready video", videoAsset("v", 1000), true],
    ["a video without duration", videoAsset("v", 0), false],
    ["nothing", undefined, false],
  ])("%s: %s", (_name, asset, expected) => {
    expect(isPreviewable(asset as MediaAsset | undefined)).toBe(expected);
  });

  it("chooses the transition's sources", () => {
    const x = {} as FrameSource;
    expect(transitionSourceMode(x, x)).toBe("both");
    expect(transitionSourceMode(x, undefined)).toBe("outgoing-only");
    expect(transitionSourceMode(undefined, x)).toBe("placeholder");
  });

  it("holds a video with sound until the sound is prepared", () => {
    const audio = [{ clipId: "v", source: "video" as const }];
    expect(mayStartVideoPlayback("v", false, audio)).toBe(false);
    expect(mayStartVideoPlayback("v", true, audio)).toBe(true);
    expect(mayStartVideoPlayback("w", false, audio)).toBe(true);
  });

  it("plays only listed types the web view accepts", () => {
    const doc = (answer: string) => ({ createElement: () => ({ canPlayType: () => answer }) }) as unknown as Document;
    expect(canPlayVideoNatively("/a/B.MP4", doc("probably"))).toBe(true);
    expect(canPlayVideoNatively("/a/b.mkv", doc(""))).toBe(false);
    expect(canPlayVideoNatively("/a/b.avi", doc("probably"))).toBe(false);
    expect(canPlayVideoNatively("/a/b.webm", undefined)).toBe(false);
  });
});
