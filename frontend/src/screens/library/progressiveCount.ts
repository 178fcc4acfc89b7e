import { useEffect, useState } from "react";

// A long clip list is mounted a slice per frame: mounting hundreds of cards
// at once holds the page's only thread for seconds before the first screen
// can show, while the first slice covers any screen and its thumbnails can
// start loading at once.
export const FIRST_SLICE = 36;
export const NEXT_SLICE = 48;

/** How many of `total` items to render after `current` were: the first slice at once, then one more per step. */
export function nextRenderedCount(current: number, total: number): number {
  if (current < FIRST_SLICE) return Math.min(total, FIRST_SLICE);
  return Math.min(total, current + NEXT_SLICE);
}

const nextFrame = (callback: () => void): (() => void) => {
  if (typeof requestAnimationFrame === "undefined") {
    const timer = setTimeout(callback, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(callback);
  return () => cancelAnimationFrame(frame);
};

/** The number of items rendered now; it grows every frame until it reaches `total`. */
export function useProgressiveCount(total: number): number {
  const [count, setCount] = useState(() => nextRenderedCount(0, total));
  const shown = Math.min(total, Math.max(count, nextRenderedCount(0, total)));
  useEffect(() => {
    if (shown >= total) return;
    return nextFrame(() => setCount((c) => nextRenderedCount(Math.max(c, shown), total)));
  }, [shown, total]);
  return shown;
}
