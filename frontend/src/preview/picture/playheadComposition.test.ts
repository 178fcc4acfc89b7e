// @vitest-environment node
import { describe, expect, it } from "vitest";
import { clipProgress, segmentAt, sourceTimeSec, transitionAt } from "./playheadComposition";
import { posterKey } from "./videoFrameSource";
import { seg } from "../testing/segments";

describe("playhead lookups", () => {
  const a = seg("a", 0, 5000, { transitionOut: { type: "dissolve", durationMs: 1000 } });
  const b = seg("b", 4000, 9000, { transitionOut: { type: "wipe", durationMs: 1000 } });
  const c = seg("c", 8000, 12000, { transitionOut: { type: "cut", durationMs: 500 } });
  const d = seg("d", 12000, 14000);

  it.each([
    [4500, { outgoing: "a", incoming: "b", progress: 0.5, type: "dissolve", wipeDirection: "left" }],
    [5000, undefined],
    [8250, { outgoing: "b", incoming: "c", progress: 0.25, type: "wipe", wipeDirection: "left" }],
    [11900, undefined],
    [3999, undefined],
  ])("transitionAt %d", (t, expected) => {
    const found = transitionAt([a, b, c, d], t);
    if (!expected) return expect(found).toBeUndefined();
    expect({ ...found, outgoing: found?.outgoing.clipId, incoming: found?.incoming.clipId }).toEqual(expected);
  });

  it("finds the directed wipe and none for a lone clip", () => {
    const directed = seg("b", 4000, 9000, { transitionOut: { type: "wipe", durationMs: 1000, wipeDirection: "up" } });
    expect(transitionAt([directed, c], 8500)?.wipeDirection).toBe("up");
    expect(transitionAt([a], 4500)).toBeUndefined();
  });

  it.each([
    [0, "a"],
    [4999, "a"],
    [5000, "b"],
    [14000, undefined],
  ])("segmentAt %d", (t, id) => {
    expect(segmentAt([a, b, c, d], t)?.clipId).toBe(id);
  });

  it("measures progress and source time", () => {
    expect(clipProgress(seg("x", 1000, 3000), 2500)).toBe(0.75);
    expect(clipProgress(seg("x", 1000, 1000), 2500)).toBe(0);
    expect(sourceTimeSec(seg("x", 10000, 20000, { sourceStartMs: 1500 }), 12000)).toBe(3.5);
    expect(sourceTimeSec(seg("x", 0, 9000, { sourceStartMs: 2000, sourceDurationMs: 5000 }), 4000)).toBe(5);
    expect(posterKey("/v.mkv", 3.5)).toBe("poster:/v.mkv:3500");
  });
});
