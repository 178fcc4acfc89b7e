import { describe, expect, it } from "vitest";
import { LoadLimiter, ThumbnailCache, type ExtractPreviewFrameResult, type PhotoThumbnailItem } from "../../native";
import { photoAsset } from "../../test/fixtures";
import { PhotoStillQueue } from "./photoStillQueue";
import { loadThumbnailPicture, thumbnailKeyOf, type ThumbnailLoadDeps } from "./thumbnailLoader";

async function flush() {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

interface Batch {
  items: readonly PhotoThumbnailItem[];
  edge: number;
  answer: (replies: ExtractPreviewFrameResult[]) => void;
  fail: () => void;
}

function queueHarness(options: { batchSize?: number; maxRunning?: number } = {}) {
  const batches: Batch[] = [];
  const ticks: (() => void)[] = [];
  const queue = new PhotoStillQueue(
    (items, edge) =>
      new Promise((resolve, reject) => {
        batches.push({ items, edge, answer: resolve, fail: () => reject(new Error("gone")) });
      }),
    { ...options, schedule: (callback) => ticks.push(callback) },
  );
  const tick = () => {
    while (ticks.length > 0) ticks.shift()!();
  };
  return { queue, batches, tick };
}

const ok = (path: string): ExtractPreviewFrameResult => ({ status: "ok", data: { path } });
const refused: ExtractPreviewFrameResult = { status: "error", data: { code: "ffmpeg_failed", message: "bad" } };
const item = (n: number): PhotoThumbnailItem => ({ path: `/p/${n}.jpg`, width: 4000, height: 3000 });

describe("photo still batches", () => {
  it("a burst is shared among the batches that may run", () => {
    const h = queueHarness({ batchSize: 12, maxRunning: 2 });
    const signal = new AbortController().signal;
    for (let n = 0; n < 10; n += 1) void h.queue.request(item(n), 320, signal);
    h.tick();
    expect(h.batches.map((b) => b.items.length)).toEqual([5, 5]);
    for (let n = 10; n < 40; n += 1) void h.queue.request(item(n), 320, signal);
    h.batches[0]!.answer([]);
    return flush().then(() => {
      h.tick();
      expect(h.batches.map((b) => b.items.length)).toEqual([5, 5, 12]);
    });
  });

  it("a burst of requests becomes batches of the newest first, a few at a time", async () => {
    const h = queueHarness({ batchSize: 3, maxRunning: 2 });
    const signal = new AbortController().signal;
    const results = Array.from({ length: 8 }, (_, n) => h.queue.request(item(n), 320, signal));
    expect(h.batches).toHaveLength(0); // gathered first
    h.tick();
    expect(h.batches.map((b) => b.items.map((i) => i.path))).toEqual([
      ["/p/7.jpg", "/p/6.jpg", "/p/5.jpg"],
      ["/p/4.jpg", "/p/3.jpg", "/p/2.jpg"],
    ]);
    expect(h.queue.waitingCount).toBe(2);
    h.batches[0]!.answer([ok("/s/7"), refused, ok("/s/5")]);
    await flush();
    h.tick();
    expect(h.batches).toHaveLength(3);
    expect(h.batches[2]!.items.map((i) => i.path)).toEqual(["/p/1.jpg", "/p/0.jpg"]);
    h.batches[1]!.fail();
    h.batches[2]!.answer([ok("/s/1")]); // one reply short
    expect(await Promise.all(results)).toEqual([null, "/s/1", null, null, null, "/s/5", null, "/s/7"]);
    expect(h.queue.runningCount).toBe(0);
  });

  it("no batch starts while the page holds them back; they start once it lets go", () => {
    const retries: (() => void)[] = [];
    let busy = true;
    const batches: number[] = [];
    const queue = new PhotoStillQueue(
      (items) => {
        batches.push(items.length);
        return new Promise(() => {});
      },
      { schedule: (callback) => callback(), holdBack: () => busy, retryLater: (callback) => retries.push(callback) },
    );
    const signal = new AbortController().signal;
    void queue.request(item(0), 320, signal);
    void queue.request(item(1), 320, signal);
    expect(batches).toEqual([]);
    retries.shift()!();
    expect(batches).toEqual([]);
    busy = false;
    retries.shift()!();
    expect(batches).toEqual([1, 1]);
    expect(retries).toHaveLength(0);
  });

  it("a hold-back that lasts lets one batch at a time through", () => {
    const retries: (() => void)[] = [];
    let clock = 0;
    const batches: number[] = [];
    const queue = new PhotoStillQueue(
      (items) => {
        batches.push(items.length);
        return new Promise(() => {});
      },
      {
        batchSize: 1,
        schedule: (callback) => callback(),
        holdBack: () => true,
        retryLater: (callback) => retries.push(callback),
        now: () => clock,
      },
    );
    const signal = new AbortController().signal;
    for (let n = 0; n < 3; n += 1) void queue.request(item(n), 320, signal);
    expect(batches).toEqual([]);
    clock = 1499;
    retries.shift()!();
    expect(batches).toEqual([]);
    clock = 1500;
    retries.shift()!();
    expect(batches).toEqual([1]);
    expect(queue.runningCount).toBe(1);
  });

  it("a batch holds one long edge only", () => {
    const h = queueHarness();
    const signal = new AbortController().signal;
    void h.queue.request(item(0), 320, signal);
    void h.queue.request(item(1), 1280, signal);
    void h.queue.request(item(2), 320, signal);
    h.tick();
    expect(h.batches.map((b) => [b.edge, b.items.map((i) => i.path)])).toEqual([
      [320, ["/p/2.jpg", "/p/0.jpg"]],
      [1280, ["/p/1.jpg"]],
    ]);
  });

  it("a request aborted while it waits leaves the queue with null and is never asked for", async () => {
    const h = queueHarness({ maxRunning: 1, batchSize: 1 });
    const first = new AbortController();
    const second = new AbortController();
    void h.queue.request(item(0), 320, new AbortController().signal);
    const gone = h.queue.request(item(1), 320, first.signal);
    const kept = h.queue.request(item(2), 320, second.signal);
    h.tick();
    expect(h.batches[0]!.items[0]!.path).toBe("/p/2.jpg");
    first.abort();
    expect(await gone).toBeNull();
    expect(h.queue.waitingCount).toBe(1);
    h.batches[0]!.answer([ok("/s/2")]);
    expect(await kept).toBe("/s/2");
    await flush();
    h.tick();
    expect(h.batches.map((b) => b.items[0]!.path)).toEqual(["/p/2.jpg", "/p/0.jpg"]);
    expect(await h.queue.request(item(3), 320, first.signal)).toBeNull();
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
