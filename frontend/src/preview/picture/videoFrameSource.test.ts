// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { VideoSegmentInput } from "../../composition";
import type { ExtractPreviewFrameResult } from "../../native";
import type { FrameSource } from "./framePainter";
import { ImageCache } from "./imageCache";
import { seekingFakeVideo, type FakeVideo } from "../testing/fakeVideo";
import { VideoFrameSource, type FrameRequest } from "./videoFrameSource";
import { seg } from "../testing/segments";

describe("VideoFrameSource", () => {
  const okFrame = (path: string): ExtractPreviewFrameResult => ({ status: "ok", data: { path } });
  function setup(playable: boolean) {
    const videos: FakeVideo[] = [];
    const extracted: Array<[string, number]> = [];
    const posterCache = new ImageCache({
      decode: async (url) => ({ url, width: 4, height: 4 }) as unknown as FrameSource,
    });
    const source = new VideoFrameSource({
      canPlay: () => playable,
      createVideo: () => {
        const v = seekingFakeVideo();
        videos.push(v);
        return v as unknown as HTMLVideoElement;
      },
      posterCache,
    });
    const request = (segment: VideoSegmentInput, timeMs: number, path = "/v/clip.mp4"): FrameRequest => ({
      assetId: segment.assetId,
      path,
      segment,
      timeMs,
      fingerprint: "f1",
      resolveSrc: (p) => `url:${p}`,
      extractFrame: async (p, s) => {
        extracted.push([p, s]);
        return okFrame(`/tmp/still-${s}.jpg`);
      },
    });
    return { source, videos, extracted, request };
  }

  it("shows a file the web view cannot play by posters, without an element", async () => {
    const { source, videos, extracted, request } = setup(false);
    const s = seg("m", 10000, 20000, { sourceStartMs: 1500 });
    const r = request(s, 12000, "/v/clip.mkv");
    const [one, two] = await Promise.all([source.getFrameSource(r), source.getFrameSource(r)]);
    expect(one).toBe(two);
    expect(extracted).toEqual([["/v/clip.mkv", 3.5]]);
    expect(videos).toHaveLength(0);
    expect(source.peekFrameSource(r)).toBe(one);
    await source.startPlayback("m", r);
    expect(videos).toHaveLength(0);
  });

  it("makes one still of a file at a time: of those asked for meanwhile only the newest is made next", async () => {
    const { source, request } = setup(true);
    const s = seg("v", 0, 60000);
    const asked: number[] = [];
    const running: Array<() => void> = [];
    const held = (timeMs: number): FrameRequest => ({
      ...request(s, timeMs),
      extractFrame: (_p, sec) => {
        asked.push(sec);
        return new Promise((resolve) => running.push(() => resolve(okFrame(`/tmp/still-${sec}.jpg`))));
      },
    });
    // As the frames of a picture running without its element ask, one after another.
    const loads = [1000, 1016, 1033, 1050].map((t) => source.getFrameSource(held(t)));
    expect(asked).toEqual([1]);
    running.shift()?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(asked).toEqual([1, 1.05]);
    running.shift()?.();
    const [first, second, third, newest] = await Promise.all(loads);
    expect(first).toBeDefined();
    expect([second, third]).toEqual([undefined, undefined]);
    expect(newest).toBeDefined();
    expect(source.peekFrameSource(held(1050))).toBe(newest);
  });

  it("shows a playable file at rest by a still of its exact frame, the element only while it plays", async () => {
    const { source, videos, extracted, request } = setup(true);
    const s = seg("v", 0, 5000, { sourceStartMs: 1000 });
    const r = request(s, 500);
    expect(source.peekFrameSource(r)).toBeUndefined();
    const still = await source.getFrameSource(r);
    expect(extracted).toEqual([["/v/clip.mp4", 1.5]]);
    expect(videos).toHaveLength(0);
    expect(source.peekFrameSource(r)).toBe(still);

    const playing = source.startPlayback("v", r);
    const video = videos[0] as FakeVideo;
    video.loaded();
    await playing;
    expect(source.transportOf("v")).toBe("playing");
    expect(source.peekFrameSource(r)).toBe(video);
    expect(await source.getFrameSource(request(s, 900))).toBe(video);
    // Paused again, the picture is a still once more.
    source.pauseSlot("v");
    expect(source.peekFrameSource(r)).toBe(still);
  });

  it("plays, corrects drift beyond 0.1 s and pauses", async () => {
    const { source, videos, request } = setup(true);
    const s = seg("v", 0, 5000);
    const start = source.startPlayback("v", request(s, 0));
    const video = videos[0] as FakeVideo;
    video.loaded();
    await start;
    expect(source.transportOf("v")).toBe("playing");
    expect(video.plays).toBe(1);
    video.currentTime = 1.05;
    expect(source.correctPlayingClock("v", s, 1000)).toBe(false);
    video.currentTime = 1.2;
    expect(source.correctPlayingClock("v", s, 1000)).toBe(true);
    expect(video.currentTime).toBe(1);
    source.pauseSlot("v");
    expect(source.transportOf("v")).toBe("idle");
    expect(video.paused).toBe(true);
  });

  it("lets a pause win over a start still seeking", async () => {
    const { source, videos, request } = setup(true);
    const s = seg("v", 0, 5000);
    const start = source.startPlayback("v", request(s, 2000));
    source.pauseSlot("v");
    (videos[0] as FakeVideo).loaded();
    await start;
    expect((videos[0] as FakeVideo).plays).toBe(0);
    expect(source.transportOf("v")).toBe("idle");
  });

  it("freezes a clip that has run out of source at its last frame", async () => {
    const { source, videos, request } = setup(true);
    const s = seg("v", 0, 9000, { sourceStartMs: 2000, sourceDurationMs: 5000 });
    const video = source.attachSlot("v", request(s, 0)) as unknown as FakeVideo;
    video.loaded();
    await source.startPlayback("v", request(s, 3500));
    expect(source.transportOf("v")).toBe("frozen");
    expect(video.seeks).toEqual([5]);
    expect(video.paused).toBe(true);
    expect(videos).toHaveLength(1);
  });

  it("switches a file to posters for good when its element fails", async () => {
    const { source, videos, extracted, request } = setup(true);
    const s = seg("v", 0, 5000);
    const starting = source.startPlayback("v", request(s, 1000));
    (videos[0] as FakeVideo).emit("error");
    await starting;
    expect(source.servedByPosters("/v/clip.mp4")).toBe(true);
    await source.startPlayback("v", request(s, 1000));
    expect(videos).toHaveLength(1);
    const poster = await source.getFrameSource(request(s, 1000));
    expect(extracted).toEqual([["/v/clip.mp4", 1]]);
    expect(source.peekFrameSource(request(s, 1000))).toBe(poster);
  });

  it("keeps what an edit left alone and drops what it changed", async () => {
    const { source, videos, request } = setup(true);
    const keep = source.attachSlot("keep", request(seg("keep", 0, 1000), 0));
    source.attachSlot("gone", request(seg("gone", 0, 1000), 0));
    source.retain(new Map([["keep", { assetId: "keep", path: "/v/clip.mp4" }]]), new Map([["/v/clip.mp4", "f1"]]));
    expect(source.attachSlot("keep", request(seg("keep", 0, 1000), 0))).toBe(keep);
    expect((videos[1] as FakeVideo).loads).toBe(1);
    expect(videos).toHaveLength(2);
  });
});
