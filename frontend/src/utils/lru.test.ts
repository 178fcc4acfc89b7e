// @vitest-environment node
import { describe, expect, it } from "vitest";
import { Lru } from "./lru";

function filled(capacity: number, keys: string[]): Lru<number> {
  const lru = new Lru<number>(capacity);
  keys.forEach((key, i) => lru.set(key, i));
  return lru;
}

describe("Lru", () => {
  it.each([
    { name: "under the capacity keeps all", capacity: 3, keys: ["a", "b"], held: ["a", "b"] },
    { name: "at the capacity keeps all", capacity: 2, keys: ["a", "b"], held: ["a", "b"] },
    { name: "beyond the capacity drops the oldest", capacity: 2, keys: ["a", "b", "c"], held: ["b", "c"] },
    { name: "setting a key again makes it the newest", capacity: 2, keys: ["a", "b", "a", "c"], held: ["a", "c"] },
    { name: "a capacity of zero holds nothing", capacity: 0, keys: ["a"], held: [] },
  ])("$name", ({ capacity, keys, held }) => {
    const lru = filled(capacity, keys);
    expect(lru.keys()).toEqual(held);
    expect(lru.size).toBe(held.length);
  });

  it("get makes a key the most recently used; peek and has leave the order alone", () => {
    const lru = filled(2, ["a", "b"]);
    expect(lru.peek("a")).toBe(0);
    expect(lru.has("a")).toBe(true);
    expect(lru.keys()).toEqual(["a", "b"]);
    expect(lru.get("a")).toBe(0);
    expect(lru.keys()).toEqual(["b", "a"]);
    lru.set("c", 2);
    expect(lru.keys()).toEqual(["a", "c"]);
    expect(lru.get("b")).toBeUndefined();
  });

  it("holds a value that is undefined like any other", () => {
    const lru = new Lru<number | undefined>(2);
    lru.set("a", undefined);
    lru.set("b", 1);
    expect(lru.get("a")).toBeUndefined();
    expect(lru.keys()).toEqual(["b", "a"]);
  });

  it("keeps the entries held back and drops the next oldest instead", () => {
    const lru = filled(2, ["a", "b"]);
    lru.set("c", 2, (key) => key === "a");
    expect(lru.keys()).toEqual(["a", "c"]);
  });

  it("goes beyond the capacity when every older entry is held back", () => {
    const lru = filled(1, ["a"]);
    lru.set("b", 1, () => true);
    expect(lru.keys()).toEqual(["a", "b"]);
  });

  it("delete, retain and clear drop entries", () => {
    const lru = filled(4, ["a", "b", "c", "d"]);
    expect(lru.delete("b")).toBe(true);
    expect(lru.delete("b")).toBe(false);
    lru.retain((key, value) => key !== "c" && value < 3);
    expect(lru.entryList()).toEqual([["a", 0]]);
    lru.clear();
    expect(lru.size).toBe(0);
  });

  it("tells of every value that leaves, however it leaves, and of none that stays", () => {
    const dropped: number[] = [];
    const lru = new Lru<number>(2, undefined, (value) => dropped.push(value));
    lru.set("a", 1);
    lru.set("a", 1);
    lru.set("a", 2);
    lru.set("b", 3);
    lru.set("c", 4);
    lru.delete("b");
    lru.set("d", 5);
    lru.retain((key) => key !== "c");
    lru.clear();
    expect(dropped).toEqual([1, 2, 3, 4, 5]);
  });
});
