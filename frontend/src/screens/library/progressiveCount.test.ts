import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { FIRST_SLICE, NEXT_SLICE, nextRenderedCount, useProgressiveCount } from "./progressiveCount";

describe("a long clip list mounts a slice at a time", () => {
  it.each([
    { current: 0, total: 0, next: 0 },
    { current: 0, total: 10, next: 10 },
    { current: 0, total: 500, next: FIRST_SLICE },
    { current: FIRST_SLICE, total: 500, next: FIRST_SLICE + NEXT_SLICE },
    { current: 480, total: 500, next: 500 },
    { current: 500, total: 500, next: 500 },
    { current: 200, total: 50, next: 50 },
  ])("after $current of $total: $next", ({ current, total, next }) => {
    expect(nextRenderedCount(current, total)).toBe(next);
  });

  it("renders the first slice at once and every item in the end", async () => {
    const { result, rerender } = renderHook(({ total }) => useProgressiveCount(total), {
      initialProps: { total: 200 },
    });
    expect(result.current).toBe(FIRST_SLICE);
    await waitFor(() => expect(result.current).toBe(200));
    rerender({ total: 20 });
    expect(result.current).toBe(20);
    rerender({ total: 300 });
    await waitFor(() => expect(result.current).toBe(300));
  });
});
