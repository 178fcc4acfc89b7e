// @vitest-environment node
import { describe, expect, it } from "vitest";
import { advancePlayhead, shouldPublish } from "./clock";

describe("clock", () => {
  it.each([
    [1000, 16, undefined, 1016],
    [1000, 16, 1100, 1100],
    [1000, 16, 1036, 1019],
    [1000, 16, 1019, 1016],
    [1000, 16, 936, 936],
    [1000, 16, 1011, 1015.25],
  ])("advancePlayhead(%d, %d, %s) = %d", (current, delta, audio, next) => {
    expect(advancePlayhead(current, delta, audio)).toBeCloseTo(next, 6);
  });

  it.each([
    [1049, 1000, false],
    [1050, 1000, true],
    [5, undefined, true],
  ])("shouldPublish(%d, %s) = %s", (now, last, expected) => {
    expect(shouldPublish(now, last)).toBe(expected);
  });
});
