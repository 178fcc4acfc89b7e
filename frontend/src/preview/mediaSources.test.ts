// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { VideoSegmentInput } from "../composition";
import type { ExtractPreviewFrameResult } from "../native";
import type { MediaAsset } from "../project/types";
import { photoAsset, videoAsset } from "../test/fixtures";
import { advancePlayhead, shouldPublish } from "./clock";
import type { FrameSource } from "./framePainter";
import { ImageCache } from "./imageCache";
import { canPlayVideoNatively } from "./nativeVideo";
import { clipProgress, segmentAt, sourceTimeSec, transitionAt } from "./playheadComposition";
import { prefetchItems } from "./prefetch";
import { isPreviewable, mayStartVideoPlayback, transitionSourceMode } from "./previewability";
import { seekingFakeVideo, type FakeVideo } from "./testing/fakeVideo";
import { posterKey, VideoFrameSource, type FrameRequest } from "./videoFrameSource";
import { seg } from "./testing/segments";

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe("clock", () => {
  it.each([
    [1000, 16, undefined, 1016],
    [1000, 16, 1100, 1100],
    [1000, 16, 1036, 1019],
    [1000, 16, 1019, 1016],
    [1000, 16, 936, 936],
    [1000, 16, 1011, 1015.25],
  ])("advancePlayhead(%d, %d, %s) = %d", (current, delta, audio, next) => {
    expect(advancePlayhead(current, delta, audio)).toBeCloseTo(next, 6);
  });

  it.each([
    [1049, 1000, false],
    [1050, 1000, true],
    [5, undefined, true],
  ])("shouldPublish(%d, %s) = %s", (now, last, expected) => {
    expect(shouldPublish(now, last)).toBe(expected);
  });
});

describe("playhead lookups", () => {
  const a = seg("a", 0, 5000, { transitionOut: { type: "dissolve", durationMs: 1000 } });
  const b = seg("b", 4000, 9000, { transitionOut: { type: "wipe", durationMs: 1000 } });
  const c = seg("c", 8000, 12000, { transitionOut: { type: "cut", durationMs: 500 } });
  const d = seg("d", 12000, 14000);

  it.each([
    [4500, { outgoing: "a", incoming: "b", progress: 0.5, type: "dissolve", wipeDirection: "left" }],
    [5000, undefined],
    [8250, { outgoing: "b", incoming: "c", progress: 0.25, type: "wipe", wipeDirection: "left" }],
    [11900, undefined],
    [3999, undefined],
  ])("transitionAt %d", (t, expected) => {
    const found = transitionAt([a, b, c, d], t);
    if (!expected) return expect(found).toBeUndefined();
    expect({ ...found, outgoing: found?.outgoing.clipId, incoming: found?.incoming.clipId }).toEqual(expected);
  });

  it("finds the directed wipe and none for a lone clip", () => {
    const directed = seg("b", 4000, 9000, { transitionOut: { type: "wipe", durationMs: 1000, wipeDirection: "up" } });
    expect(transitionAt([directed, c], 8500)?.wipeDirection).toBe("up");
    expect(transitionAt([a], 4500)).toBeUndefined();
  });

  it.each([
    [0, "a"],
    [4999, "a"],
    [5000, "b"],
    [14000, undefined],
  ])("segmentAt %d", (t, id) => {
    expect(segmentAt([a, b, c, d], t)?.clipId).toBe(id);
  });

  it("measures progress and source time", () => {
    expect(clipProgress(seg("x", 1000, 3000), 2500)).toBe(0.75);
    expect(clipProgress(seg("x", 1000, 1000), 2500)).toBe(0);
    expect(sourceTimeSec(seg("x", 10000, 20000, { sourceStartMs: 1500 }), 12000)).toBe(3.5);
    expect(sourceTimeSec(seg("x", 0, 9000, { sourceStartMs: 2000, sourceDurationMs: 5000 }), 4000)).toBe(5);
    expect(posterKey("/v.mkv", 3.5)).toBe("poster:/v.mkv:3500");
  });
});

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

describe("ImageCache", () => {
  function controlledCache(maxSize = 20) {
    const pending = new Map<string, { resolve: (v: FrameSource) => void; reject: (e: Error) => void }>();
    const cache = new ImageCache({
      maxSize,
      decode: (url) => new Promise((resolve, reject) => pending.set(url, { resolve, reject })),
    });
    return { cache, pending };
  }
  const req = (key: string) => ({ assetId: key, path: `/p/${key}.jpg`, resolveSrc: (p: string) => `url:${p}` });

  it("decodes once per key and evicts the least recently used", async () => {
    const { cache, pending } = controlledCache(20);
    for (let i = 0; i < 20; i++) void cache.load(req(`k${i}`));
    expect(cache.load(req("k0"))).toBe(cache.load(req("k0")));
    expect(pending.size).toBe(20);
    void cache.load(req("k20")).catch(() => undefined);
    expect(cache.has("k1")).toBe(false);
    expect(cache.has("k0")).toBe(true);
    const img = { width: 1, height: 1 } as unknown as FrameSource;
    pending.get("url:/p/k1.jpg")?.resolve(img);
    await flush();
    expect(cache.get("k1")).toBeUndefined();
    pending.get("url:/p/k0.jpg")?.resolve(img);
    await flush();
    expect(cache.get("k0")).toBe(img);
  });

  it("forgets a failed decode so the next request tries again", async () => {
    const { cache, pending } = controlledCache();
    const first = cache.load(req("a"));
    pending.get("url:/p/a.jpg")?.reject(new Error("x"));
    await expect(first).rejects.toThrow("Failed to decode image: /p/a.jpg");
    expect(cache.has("a")).toBe(false);
  });

  it("keeps entries whose file is unchanged", () => {
    const { cache } = controlledCache();
    void cache.load({ ...req("a"), fingerprint: "f1" });
    void cache.load({ ...req("b"), fingerprint: "f1" });
    cache.retain((key, source) => key === "a" && source.fingerprint === "f1");
    expect(cache.keys()).toEqual(["a"]);
  });
});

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

  it("seeks an element to the source time and peeks it once there", async () => {
    const { source, videos, request } = setup(true);
    const s = seg("v", 0, 5000, { sourceStartMs: 1000 });
    const r = request(s, 500);
    const loading = source.getFrameSource(r);
    expect(source.peekFrameSource(r)).toBeUndefined();
    const video = videos[0] as FakeVideo;
    expect(video.muted && video.src === "url:/v/clip.mp4").toBe(true);
    video.loaded();
    expect(await loading).toBe(video);
    expect(video.seeks).toEqual([1.5]);
    expect(source.peekFrameSource(r)).toBe(video);
    expect(video.listenerCount()).toBe(0);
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
    const loading = source.getFrameSource(request(s, 1000));
    (videos[0] as FakeVideo).emit("error");
    const poster = await loading;
    expect(extracted).toEqual([["/v/clip.mp4", 1]]);
    expect(source.servedByPosters("/v/clip.mp4")).toBe(true);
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

describe("prefetch", () => {
  const library = [photoAsset("a"), photoAsset("b"), photoAsset("c"), videoAsset("v", 0)];
  const segments = [
    seg("a", 0, 5000, { transitionOut: { type: "dissolve", durationMs: 1000 } }),
    seg("b", 4000, 9000),
    seg("c", 9000, 12000),
    seg("v", 9500, 12000),
  ];
  it.each([
    [0, ["a"]],
    [2600, ["a", "b"]],
    [7600, ["b", "c"]],
    [11000, ["c"]],
  ])("at %d loads %j", (p, ids) => {
    expect(prefetchItems(p, segments, library, 1500).map((i) => i.segment.clipId)).toEqual(ids);
  });
  it("loads the incoming picture of a transition within the look-ahead", () => {
    const items = prefetchItems(2600, segments, library, 1500);
    expect(items.map((i) => [i.segment.clipId, i.timeMs, i.kind])).toEqual([
      ["a", 2600, "image"],
      ["b", 4000, "image"],
    ]);
  });
});
