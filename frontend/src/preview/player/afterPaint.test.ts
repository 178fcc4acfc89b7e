import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterNextPaint, useValueAfterPaint } from "./afterPaint";

/** Animation frames the test runs by hand. */
let frames: Array<FrameRequestCallback> = [];
const runFrame = () => {
  const due = frames;
  frames = [];
  due.forEach((fn) => fn(performance.now()));
};

beforeEach(() => {
  vi.useFakeTimers();
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (fn: FrameRequestCallback) => frames.push(fn));
  vi.stubGlobal("cancelAnimationFrame", (id: number) => {
    frames[id - 1] = () => undefined;
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("after the next paint", () => {
  it("runs only once the frame's callbacks and its paint are over", () => {
    const fn = vi.fn();
    afterNextPaint(fn);
    vi.runAllTimers();
    expect(fn).not.toHaveBeenCalled();
    runFrame();
    expect(fn).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(fn).toHaveBeenCalledTimes(1);
  });

  it("can be cancelled before it runs", () => {
    const fn = vi.fn();
    afterNextPaint(fn)();
    runFrame();
    vi.runAllTimers();
    expect(fn).not.toHaveBeenCalled();
  });

  it("hands a value on one painted frame later, taking the newest one", () => {
    const { result, rerender } = renderHook(({ v }) => useValueAfterPaint(v), { initialProps: { v: 1 } });
    expect(result.current).toBe(1);
    rerender({ v: 2 });
    rerender({ v: 3 });
    expect(result.current).toBe(1);
    act(() => {
      runFrame();
      vi.runAllTimers();
    });
    expect(result.current).toBe(3);
    expect(frames).toEqual([]);
  });
});
