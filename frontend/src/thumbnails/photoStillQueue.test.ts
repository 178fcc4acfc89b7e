import { describe, expect, it } from "vitest";
import type { ExtractPreviewFrameResult, PhotoThumbnailItem } from "../native";
import { PhotoStillQueue } from "./photoStillQueue";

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
