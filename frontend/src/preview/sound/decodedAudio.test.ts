// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DecodedAudioStore } from "./decodedAudio";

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
