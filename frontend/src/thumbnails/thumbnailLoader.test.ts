import { describe, expect, it } from "vitest";
import type { ExtractPreviewFrameResult } from "../native";
import { LoadLimiter } from "./loadLimiter";
import { ThumbnailCache } from "./thumbnailCache";
import { seekingFakeVideo, type FakeVideo } from "../preview/testing/fakeVideo";
import { photoAsset, videoAsset } from "../test/fixtures";
import {
  cachedThumbnail,
  loadPlayableVideo,
  loadThumbnailPicture,
  posterTimeSec,
  thumbnailKeyOf,
  POSTER_LOAD_FAILED,
  VIDEO_DECODE_FAILED,
  VIDEO_TIMED_OUT,
  VIDEO_WAIT_MS,
  type ThumbnailLoadDeps,
} from "./thumbnailLoader";

describe("poster time", () => {
  it.each([
    { name: "a 60 s video used for 10 s", clip: 10_000, probed: 60_000, expected: 5 },
    { name: "a clip of 0 ms on an 8 s video", clip: 0, probed: 8_000, expected: 4 },
    { name: "no probed length and no clip length", clip: undefined, probed: undefined, expected: 0 },
    { name: "a clip longer than its file", clip: 12_000, probed: 6_000, expected: 3 },
  ])("$name: $expected s", ({ clip, probed, expected }) => {
    expect(posterTimeSec(clip, probed)).toBe(expected);
  });
});

interface Harness {
  deps: ThumbnailLoadDeps;
  limiter: LoadLimiter;
  videos: FakeVideo[];
  timers: { callback: () => void; ms: number; cleared: boolean }[];
  posterReplies: ((r: ExtractPreviewFrameResult) => void)[];
}

function harness(options: { native: boolean; imageFails?: boolean }): Harness {
  const limiter = new LoadLimiter();
  const videos: FakeVideo[] = [];
  const timers: Harness["timers"] = [];
  const posterReplies: Harness["posterReplies"] = [];
  const deps: ThumbnailLoadDeps = {
    cache: new ThumbnailCache(),
    limiter,
    localFileUrl: (p) => `http://local${p}`,
    canPlayNatively: () => options.native,
    requestPreviewFrame: () => new Promise((resolve) => posterReplies.push(resolve)),
    loadImage: async () => {
      if (options.imageFails) throw new Error("no");
      const img = document.createElement("img");
      Object.defineProperty(img, "naturalWidth", { value: 400 });
      Object.defineProperty(img, "naturalHeight", { value: 300 });
      return img;
    },
    createVideo: () => {
      const v = seekingFakeVideo();
      videos.push(v);
      return v as unknown as HTMLVideoElement;
    },
    setTimer: (callback, ms) => {
      const t = { callback, ms, cleared: false };
      timers.push(t);
      return t;
    },
    clearTimer: (handle) => {
      (handle as { cleared: boolean }).cleared = true;
    },
  };
  return { deps, limiter, videos, timers, posterReplies };
}

const request = (asset = videoAsset("v", 60_000, { path: "/m/v.mp4" })) => ({
  asset,
  posterSec: 5,
  maxLongEdgePx: 320,
  minCacheLongEdgePx: 0,
});

async function flush() {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

describe("video thumbnails and load slots", () => {
  it("a natively playable video's thumbnail is its extracted still: no video element is made for it", async () => {
    const h = harness({ native: true });
    const run = loadThumbnailPicture(request(), h.deps, new AbortController().signal);
    await flush();
    expect(h.limiter.runningCount).toBe(1);
    h.posterReplies[0]!({ status: "ok", data: { path: "/tmp/p.jpg" } });
    const result = await run;
    expect(result).toMatchObject({ status: "ready", kind: "video", posterMs: 5000 });
    expect(result.status === "ready" && result.source instanceof HTMLCanvasElement).toBe(true);
    expect(h.videos).toHaveLength(0);
    expect(h.limiter.runningCount).toBe(0);
    // The next card of the same clip paints from the cache.
    expect(cachedThumbnail(request(), h.deps)).toBeDefined();
  });

  it("the element of inline playback loads, seeks to the poster time and gives its slot back", async () => {
    const h = harness({ native: true });
    const run = loadPlayableVideo(request(), h.deps, new AbortController().signal);
    await flush();
    expect(h.limiter.runningCount).toBe(1);
    const video = h.videos[0]!;
    expect(video.muted).toBe(true);
    expect(video.src).toBe("http://local/m/v.mp4");
    video.loaded();
    const result = await run;
    expect(result).toEqual({ status: "ready", video });
    expect(video.seeks).toEqual([5]);
    expect(h.limiter.runningCount).toBe(0);
  });

  it("a first load that never ends times out, fails and frees its slot", async () => {
    const h = harness({ native: true });
    const run = loadPlayableVideo(request(), h.deps, new AbortController().signal);
    await flush();
    const first = h.timers[0]!;
    expect(first.ms).toBe(VIDEO_WAIT_MS);
    first.callback();
    expect(await run).toEqual({ status: "failed", message: VIDEO_TIMED_OUT });
    expect(h.limiter.runningCount).toBe(0);
    expect(h.videos[0]!.src).toBe("");
  });

  it("three stalled files do not starve a fourth: each frees its slot when it times out", async () => {
    const h = harness({ native: true });
    const runs = [0, 1, 2, 3].map(() => loadPlayableVideo(request(), h.deps, new AbortController().signal));
    await flush();
    expect(h.limiter.runningCount).toBe(3);
    expect(h.limiter.waitingCount).toBe(1);
    h.timers[0]!.callback();
    await flush();
    expect(h.videos).toHaveLength(4);
    h.videos[3]!.loaded();
    await flush();
    expect(await runs[3]).toMatchObject({ status: "ready" });
    expect(await runs[0]).toMatchObject({ status: "failed" });
  });

  it("a decode error fails the thumbnail and frees the slot", async () => {
    const h = harness({ native: true });
    const run = loadPlayableVideo(request(), h.deps, new AbortController().signal);
    await flush();
    h.videos[0]!.emit("error");
    expect(await run).toEqual({ status: "failed", message: VIDEO_DECODE_FAILED });
    expect(h.limiter.runningCount).toBe(0);
    expect(h.timers.every((t) => t.cleared)).toBe(true);
  });

  it("a superseded load releases its element and slot at once", async () => {
    const h = harness({ native: true });
    const controller = new AbortController();
    const run = loadPlayableVideo(request(), h.deps, controller.signal);
    await flush();
    controller.abort();
    expect(await run).toEqual({ status: "superseded" });
    expect(h.limiter.runningCount).toBe(0);
    expect(h.videos[0]!.src).toBe("");
    expect(h.videos[0]!.listenerCount()).toBe(0);
  });

  it("a load superseded while it waits for a slot gives the slot straight back", async () => {
    const h = harness({ native: true });
    const others = [0, 1, 2].map(() => loadPlayableVideo(request(), h.deps, new AbortController().signal));
    const controller = new AbortController();
    const late = loadPlayableVideo(request(), h.deps, controller.signal);
    await flush();
    controller.abort();
    h.timers[0]!.callback();
    expect(await late).toEqual({ status: "superseded" });
    await others[0];
    expect(h.limiter.runningCount).toBe(2);
    expect(h.videos).toHaveLength(3);
  });

  it.each([
    {
      name: "a refused extraction",
      reply: { status: "error", data: { code: "ffmpeg_failed", message: "boom" } } as const,
      imageFails: false,
      expected: { status: "failed", message: "boom" },
    },
    {
      name: "a poster that cannot be loaded",
      reply: { status: "ok", data: { path: "/tmp/p.jpg" } } as const,
      imageFails: true,
      expected: { status: "failed", message: POSTER_LOAD_FAILED },
    },
    {
      name: "a poster that loads",
      reply: { status: "ok", data: { path: "/tmp/p.jpg" } } as const,
      imageFails: false,
      expected: { status: "ready", kind: "video" },
    },
  ])("a poster still of a video: $name frees the slot", async ({ reply, imageFails, expected }) => {
    const h = harness({ native: false, imageFails });
    const run = loadThumbnailPicture(request(), h.deps, new AbortController().signal);
    await flush();
    expect(h.limiter.runningCount).toBe(1);
    h.posterReplies[0]!(reply);
    expect(await run).toMatchObject(expected);
    expect(h.limiter.runningCount).toBe(0);
  });

  it("photos never take a slot", async () => {
    const h = harness({ native: true });
    const result = await loadThumbnailPicture(request(photoAsset("p")), h.deps, new AbortController().signal);
    expect(result).toMatchObject({ status: "ready", kind: "image" });
    expect(h.limiter.runningCount).toBe(0);
    expect(h.videos).toHaveLength(0);
  });
});

function loaderHarness(options: { still: string | null; stillSize?: [number, number]; stillFails?: boolean }) {
  const loaded: string[] = [];
  const asked: { path: string; edge: number }[] = [];
  const deps: ThumbnailLoadDeps = {
    cache: new ThumbnailCache(),
    limiter: new LoadLimiter(),
    localFileUrl: (p) => `http://local${p}`,
    canPlayNatively: () => false,
    requestPreviewFrame: () => Promise.reject(new Error("no posters here")),
    loadImage: async (url) => {
      loaded.push(url);
      const fromStill = url.startsWith("http://local/stills/");
      if (fromStill && options.stillFails) throw new Error("no");
      const [w, h] = fromStill ? (options.stillSize ?? [320, 240]) : [4000, 3000];
      const img = document.createElement("img");
      Object.defineProperty(img, "naturalWidth", { value: w });
      Object.defineProperty(img, "naturalHeight", { value: h });
      return img;
    },
    createVideo: () => document.createElement("video"),
    setTimer: () => 0,
    clearTimer: () => {},
    requestPhotoStill: async (asset, edge) => {
      asked.push({ path: asset.path, edge });
      return options.still;
    },
  };
  return { deps, loaded, asked };
}

const photoRequest = (maxLongEdgePx = 320) => ({
  asset: photoAsset("p", "/media/p.jpg"),
  posterSec: 0,
  maxLongEdgePx,
  minCacheLongEdgePx: 0,
});

describe("photo thumbnails from native stills", () => {
  it.each([
    {
      name: "a landscape still",
      stillSize: [320, 240] as [number, number],
      entry: { width: 4000, height: 3000, displayLongEdgePx: 320, canvas: [320, 240] },
    },
    {
      name: "a still stood upright by its orientation tag keeps that aspect",
      stillSize: [240, 320] as [number, number],
      entry: { width: 3000, height: 4000, displayLongEdgePx: 320, canvas: [240, 320] },
    },
  ])("$name: the cache keeps the photo's own long edge", async ({ stillSize, entry }) => {
    const h = loaderHarness({ still: "/stills/p.jpg", stillSize });
    const result = await loadThumbnailPicture(photoRequest(), h.deps, new AbortController().signal);
    expect(result).toMatchObject({ status: "ready", kind: "image" });
    expect(h.asked).toEqual([{ path: "/media/p.jpg", edge: 320 }]);
    expect(h.loaded).toEqual(["http://local/stills/p.jpg"]);
    const cached = h.deps.cache.get(thumbnailKeyOf(photoRequest().asset, 0))!;
    expect({
      width: cached.width,
      height: cached.height,
      displayLongEdgePx: cached.displayLongEdgePx,
      canvas: [cached.source.width, cached.source.height],
    }).toEqual(entry);
  });

  it.each([
    { name: "no still could be made", still: null, stillFails: false },
    { name: "the still does not load", still: "/stills/p.jpg", stillFails: true },
  ])("$name: the photo itself is shown", async ({ still, stillFails }) => {
    const h = loaderHarness({ still, stillFails });
    const result = await loadThumbnailPicture(photoRequest(), h.deps, new AbortController().signal);
    expect(result).toMatchObject({ status: "ready", kind: "image" });
    expect(h.loaded.at(-1)).toBe("http://local/media/p.jpg");
  });

  it("a load superseded while its still is made loads nothing more", async () => {
    const h = loaderHarness({ still: "/stills/p.jpg" });
    const controller = new AbortController();
    const run = loadThumbnailPicture(photoRequest(), h.deps, controller.signal);
    controller.abort();
    expect(await run).toEqual({ status: "superseded" });
    expect(h.loaded).toEqual([]);
  });

  it("stills never take a video load slot", async () => {
    const h = loaderHarness({ still: "/stills/p.jpg" });
    const run = loadThumbnailPicture(photoRequest(), h.deps, new AbortController().signal);
    expect(h.deps.limiter.runningCount).toBe(0);
    await run;
    expect(h.deps.limiter.runningCount).toBe(0);
  });
});
