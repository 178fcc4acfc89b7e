// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { CompositionIrInput } from "../../composition";
import { photoAsset } from "../../test/fixtures";
import type { FrameSource } from "../picture/framePainter";
import { ImageCache } from "../picture/imageCache";
import { PreviewController } from "./playerController";
import { recordingContext } from "../testing/recordingContext";
import { VideoFrameSource } from "../picture/videoFrameSource";

function harness(totalDurationMs = 1000) {
  const frames: Array<(t: number) => void> = [];
  const published: number[] = [];
  const playing: boolean[] = [];
  const rec = recordingContext();
  const images = new ImageCache({ decode: async () => ({ width: 40, height: 30 }) as unknown as FrameSource });
  const controller = new PreviewController({
    resolveSrc: (p) => p,
    extractFrame: async () => ({ status: "error", data: { code: "ffmpeg_failed", message: "x" } }),
    extractAudio: async () => ({ ok: false, message: "x" }),
    onMutedAudio: () => undefined,
    imageCache: () => images,
    videoSource: new VideoFrameSource({ canPlay: () => false }),
    publish: (ms) => published.push(ms),
    setPlaying: (p) => {
      playing.push(p);
      controller.playingInputChanged(p, !p);
    },
    requestFrame: (fn) => frames.push(fn),
    cancelFrame: () => undefined,
  });
  const composition: CompositionIrInput = {
    totalDurationMs,
    canvas: { width: 1920, height: 1080, fps: 30 },
    videoSegments: [
      { clipId: "c", assetId: "a", timelineStartMs: 0, timelineEndMs: 600, transform: { mode: "static" } },
    ],
    audioSegments: [],
    masterGain: 1,
  };
  controller.setInputs({
    composition,
    library: [photoAsset("a")],
    canvas: { width: 320, height: 180 },
    audioSegments: [],
    pauseSpans: [],
  });
  const canvasElement = { getContext: () => rec.context, dataset: {} as DOMStringMap };
  controller.attachCanvas(canvasElement as unknown as HTMLCanvasElement);
  /** Runs the pending animation frame at `time`. */
  const frame = (time: number) => {
    const next = frames.shift();
    if (!next) return false;
    next(time);
    return true;
  };
  return { controller, frame, frames, published, playing, rec, images, canvasElement };
}

describe("preview player", () => {
  it("plays to the total, stops there and restarts from 0 on the next play", () => {
    const h = harness(1000);
    h.controller.toggle();
    expect(h.playing).toEqual([true]);
    let time = 0;
    while (h.frame(time)) time += 100;
    expect(h.controller.livePlayhead).toBe(1000);
    expect(h.controller.livePlaying).toBe(false);
    expect(h.playing).toEqual([true, false]);
    expect(h.published.at(-1)).toBe(1000);
    h.controller.toggle();
    expect(h.published.at(-1)).toBe(0);
    expect(h.controller.livePlaying).toBe(true);
  });

  it("publishes at most every 50 ms while playing", () => {
    const h = harness(10000);
    h.controller.play();
    for (let t = 0; t <= 1000; t += 16) h.frame(t);
    // Frame times 16..992 ms after the first: one publication per 50 ms or more.
    expect(h.published.length).toBeGreaterThanOrEqual(16);
    expect(h.published.length).toBeLessThanOrEqual(21);
    h.controller.pause();
    // A frame already requested finds playback off and asks for no other.
    h.frame(2000);
    expect(h.frames.length).toBe(0);
  });

  it("clamps a scrub past the end to the total", () => {
    const h = harness(1000);
    h.controller.scrub(5000);
    expect(h.controller.livePlayhead).toBe(1000);
    expect(h.published).toEqual([1000]);
    h.controller.scrub(-5);
    expect(h.published).toEqual([1000, 0]);
  });

  it("does not play a composition of length 0", () => {
    const h = harness(0);
    h.controller.play();
    expect(h.playing).toEqual([]);
  });

  it("shows the gap's placeholder and completes a frame once its photo is decoded", async () => {
    const h = harness(1000);
    h.controller.scrub(800);
    expect(h.rec.texts.at(-1)?.text).toBe("No clip at playhead");
    h.controller.scrub(100);
    expect(h.rec.texts.at(-1)?.text).toBe("Asset unavailable");
    await new Promise((r) => setTimeout(r, 0));
    expect(h.rec.draws).toHaveLength(1);
  });

  it("names on the canvas the playhead of the last picture drawn whole, not of a placeholder", async () => {
    const h = harness(1000);
    h.controller.scrub(100);
    expect(h.canvasElement.dataset.paintedMs).toBeUndefined();
    await new Promise((r) => setTimeout(r, 0));
    expect(h.canvasElement.dataset.paintedMs).toBe("100");
    h.controller.scrub(800);
    expect(h.rec.texts.at(-1)?.text).toBe("No clip at playhead");
    expect(h.canvasElement.dataset.paintedMs).toBe("100");
    h.controller.scrub(250.4);
    expect(h.canvasElement.dataset.paintedMs).toBe("250");
  });

  it("keeps a decoded photo across an edit that leaves its file alone", async () => {
    const h = harness(1000);
    await h.images.load({ assetId: "a", path: "/media/a.jpg", resolveSrc: (p) => p, fingerprint: "/media/a.jpg|1|0" });
    await h.images.load({ assetId: "b", path: "/media/b.jpg", resolveSrc: (p) => p, fingerprint: "old" });
    h.controller.projectChanged([photoAsset("a"), photoAsset("b")], [{ id: "c", assetId: "a" }]);
    expect(h.images.keys()).toEqual(["a"]);
  });
});
