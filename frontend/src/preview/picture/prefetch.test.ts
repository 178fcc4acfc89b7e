// @vitest-environment node
import { describe, expect, it } from "vitest";
import { photoAsset, videoAsset } from "../../test/fixtures";
import { prefetchItems } from "./prefetch";
import { seg } from "../testing/segments";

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
