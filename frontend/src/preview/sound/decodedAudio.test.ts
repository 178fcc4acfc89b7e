// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DecodedAudioStore, soundKeyOf, windowKey } from "./decodedAudio";

describe("the decoded-sound store", () => {
  it.each([
    { name: "drops the least recently used", needed: [], get: [], keys: ["b", "c"] },
    { name: "keeps those still needed", needed: ["a"], get: [], keys: ["a", "c"] },
    { name: "counts a read as a use", needed: [], get: ["a"], keys: ["a", "c"] },
    { name: "goes past the bound when all are needed", needed: ["a", "b"], get: [], keys: ["a", "b", "c"] },
  ])("$name", ({ needed, get, keys }) => {
    const store = new DecodedAudioStore<{ duration: number }>(2);
    store.set("a", { duration: 1 });
    store.set("b", { duration: 1 });
    get.forEach((k) => store.get(k));
    store.set("c", { duration: 1 }, new Set(needed));
    expect(store.keys().sort()).toEqual(keys);
  });
});

describe("the store of windows", () => {
  const window = (seconds: number) => ({ duration: seconds, length: seconds * 1000, numberOfChannels: 2 });
  it.each([
    { name: "drops the least recently used windows by their samples", needed: [], get: [], keys: ["b", "c"] },
    { name: "keeps the windows near the playhead", needed: ["a"], get: [], keys: ["a", "c"] },
    { name: "counts a read as a use", needed: [], get: ["a"], keys: ["a", "c"] },
  ])("$name", ({ needed, get, keys }) => {
    // Room for 25 s of stereo at 1 kHz: two windows of 10 s and a short one.
    const store = DecodedAudioStore.ofWindows<ReturnType<typeof window>>(50_000);
    store.set(windowKey("a", 0), window(10));
    store.set(windowKey("b", 0), window(10));
    get.forEach((k) => store.get(windowKey(k, 0)));
    store.set(windowKey("c", 0), window(10), new Set(needed.map((k) => windowKey(k, 0))));
    expect(store.keys().map(soundKeyOf).sort()).toEqual(keys);
    expect(store.weight()).toBe(keys.length * 20_000);
    // A short window fits beside two long ones.
    store.set(windowKey("d", 3), window(5));
    expect(store.keys()).toHaveLength(3);
  });

  it("keeps only the windows of sounds still on the timeline", () => {
    const store = DecodedAudioStore.ofWindows<ReturnType<typeof window>>(1e9);
    [0, 1].forEach((i) => store.set(windowKey("song:/a b.mp3", i), window(1)));
    store.set(windowKey("gone:/c.mp3", 0), window(1));
    store.retain(new Set(["song:/a b.mp3"]));
    expect(store.keys()).toEqual([windowKey("song:/a b.mp3", 0), windowKey("song:/a b.mp3", 1)]);
    expect(store.weight()).toBe(4000);
  });
});
