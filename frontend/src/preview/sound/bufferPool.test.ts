// @vitest-environment node
import { describe, expect, it } from "vitest";
import { AudioBufferPool, type PooledSound } from "./bufferPool";

const sound = (length: number, numberOfChannels = 2, sampleRate = 48000): PooledSound => ({
  length,
  numberOfChannels,
  sampleRate,
});

describe("the pool of released sound buffers", () => {
  const window = sound(100);
  const lead = sound(15);
  const mono = sound(100, 1);
  const other = sound(100, 2, 44100);

  it.each([
    { name: "a buffer of the shape asked for", ask: [2, 100, 48000], inUse: [], taken: window },
    { name: "not one that a source plays", ask: [2, 100, 48000], inUse: [window], taken: undefined },
    { name: "not one of other length", ask: [2, 50, 48000], inUse: [], taken: undefined },
    { name: "not one of other channels", ask: [1, 15, 48000], inUse: [], taken: undefined },
    { name: "not one of another rate", ask: [2, 100, 22050], inUse: [], taken: undefined },
  ])("takes $name", ({ ask, inUse, taken }) => {
    const pool = new AudioBufferPool<PooledSound>(1000);
    [window, lead, mono, other].forEach((b) => pool.release(b));
    const [channels, frames, rate] = ask as [number, number, number];
    expect(pool.take(channels, frames, rate, new Set(inUse))).toBe(taken);
    expect(pool.take(channels, frames, rate, new Set(inUse))).toBeUndefined();
  });

  it("keeps each buffer once and lets the oldest go beyond its bound", () => {
    // Two channels of 100 samples: 200 each.
    const pool = new AudioBufferPool<PooledSound>(450);
    const [a, b, c] = [sound(100), sound(100), sound(100)];
    [a, a, b].forEach((x) => pool.release(x));
    expect(pool.samples()).toBe(400);
    pool.release(c);
    expect(pool.samples()).toBe(400);
    expect([pool.take(2, 100, 48000, new Set()), pool.take(2, 100, 48000, new Set())]).toEqual([b, c]);
    expect(pool.take(2, 100, 48000, new Set())).toBeUndefined();
    pool.release(sound(1000));
    expect(pool.samples()).toBe(0);
  });
});
