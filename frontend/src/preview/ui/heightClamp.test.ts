// @vitest-environment node
import { describe, expect, it } from "vitest";
import { clampedHeight, displayHeight, dragHeight, heightBounds } from "./heightClamp";

describe("height clamp", () => {
  it.each([
    [1000, 700, 600, 444],
    [1000, 700, 100, 160],
    [1000, 700, Infinity, 444],
    [200, 900, 50, 113],
    [200, 900, 500, 113],
    [0, 0, 300.4, 300],
  ])("container %d×%d, request %d → %d", (w, h, requested, shown) => {
    expect(clampedHeight(requested, w, h)).toBe(shown);
  });

  it("bounds and defaults", () => {
    expect(heightBounds(1000, 700)).toEqual({ minimum: 160, maximum: 444 });
    expect(heightBounds(200, 900)).toEqual({ minimum: 113, maximum: 113 });
    expect(displayHeight(null, 1000, 700)).toBe(444);
    expect(displayHeight(null, 0, 0)).toBeUndefined();
    expect(displayHeight(250, 0, 0)).toBe(250);
    expect(dragHeight(300, 100, 140, 1000, 700)).toBe(340);
  });
});
