import { describe, expect, it } from "vitest";
import { LoadLimiter } from "./loadLimiter";
import {
  ThumbnailCache,
  clearThumbnailCaches,
  getOrCreateThumbnail,
  isThumbnailLargeEnough,
  thumbnailKey,
  type ThumbnailEntry,
} from "./thumbnailCache";
import { at } from "../utils/at";

/** A canvas stand-in that records what was drawn (jsdom draws nothing). */
function recordingCanvas() {
  const draws: unknown[][] = [];
  const canvas = {
    width: 0,
    height: 0,
    getContext: () => ({ drawImage: (...args: unknown[]) => draws.push(args) }),
  } as unknown as HTMLCanvasElement;
  return { canvas, draws };
}

const picture = (width: number, height: number) => ({ source: {} as CanvasImageSource, width, height });

function entry(displayLongEdgePx: number): ThumbnailEntry {
  return { source: {} as HTMLCanvasElement, width: displayLongEdgePx, height: displayLongEdgePx, displayLongEdgePx };
}

describe("getOrCreateThumbnail", () => {
  it("downscales to the long edge and reuses the entry for smaller requests only", () => {
    const cache = new ThumbnailCache();
    const made: ReturnType<typeof recordingCanvas>[] = [];
    const factory = () => {
      const c = recordingCanvas();
      made.push(c);
      return c.canvas;
    };
    const big = getOrCreateThumbnail("k", picture(4000, 3000), 320, cache, factory);
    expect([big.source.width, big.source.height, big.displayLongEdgePx]).toEqual([320, 240, 320]);
    expect([big.width, big.height]).toEqual([4000, 3000]);
    expect(at(made, 0).draws).toEqual([[expect.anything(), 0, 0, 320, 240]]);
    expect(getOrCreateThumbnail("k", picture(4000, 3000), 200, cache, factory)).toBe(big);
    const larger = getOrCreateThumbnail("k", picture(4000, 3000), 640, cache, factory);
    expect([larger.source.width, larger.source.height]).toEqual([640, 480]);
    expect(cache.get("k")).toBe(larger);
    expect(made).toHaveLength(2);
  });

  it("keeps a small picture at its own size, enough for any request", () => {
    const cache = new ThumbnailCache();
    const small = getOrCreateThumbnail("k", picture(100, 50), 320, cache, () => recordingCanvas().canvas);
    expect([small.source.width, small.source.height, small.displayLongEdgePx]).toEqual([100, 50, 100]);
    expect(getOrCreateThumbnail("k", picture(100, 50), 2000, cache, () => recordingCanvas().canvas)).toBe(small);
    expect(isThumbnailLargeEnough(small, 5000)).toBe(true);
  });

  it("never makes a side smaller than one pixel and stays blank without a 2D context", () => {
    const canvas = { width: 0, height: 0, getContext: () => null } as unknown as HTMLCanvasElement;
    const thin = getOrCreateThumbnail("thin", picture(5000, 2), 100, new ThumbnailCache(), () => canvas);
    expect([thin.source.width, thin.source.height]).toEqual([100, 1]);
  });
});

describe("isThumbnailLargeEnough", () => {
  it.each([
    [320, 0, true],
    [320, -1, true],
    [320, 320, true],
    [320, 321, false],
  ])("an entry of long edge %i for %i: %s", (edge, min, expected) => {
    expect(isThumbnailLargeEnough({ ...entry(edge), width: 4000, height: 3000 }, min)).toBe(expected);
  });
});

describe("ThumbnailCache", () => {
  it("replacing a key makes it the most recent; the 257th key pushes out the least recently used", () => {
    const cache = new ThumbnailCache();
    for (let i = 0; i < 256; i++) cache.set(`k${i}`, entry(i + 1));
    cache.get("k0");
    const replacement = entry(999);
    cache.set("k1", replacement);
    cache.set("k256", entry(1));
    expect(cache.size).toBe(256);
    expect(cache.has("k2")).toBe(false);
    expect(cache.get("k0")).toBeDefined();
    expect(cache.get("k1")).toBe(replacement);
    cache.set("k257", entry(1));
    expect(cache.has("k3")).toBe(false);
  });

  it("keys join asset id, path, fingerprint, kind and poster time", () => {
    expect(
      thumbnailKey({ assetId: "a", path: "/v.mp4", fingerprint: "/v.mp4|10|5", kind: "video", posterTimeSec: 2.5 }),
    ).toBe("a|/v.mp4|/v.mp4|10|5|video|2.5");
  });
});

describe("clearThumbnailCaches", () => {
  it("clearThumbnailCaches empties the cache and keeps the limiter sound", async () => {
    const cache = new ThumbnailCache();
    cache.set("k", entry(1));
    const limiter = new LoadLimiter();
    const release = await limiter.acquire();
    clearThumbnailCaches(cache, limiter);
    expect(cache.size).toBe(0);
    release();
    expect(limiter.runningCount).toBe(0);
  });
});
