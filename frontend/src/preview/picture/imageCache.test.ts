// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FrameSource } from "./framePainter";
import { ImageCache } from "./imageCache";

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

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
