import { expect, it } from "vitest";
import type { TrimDrag } from "./trimDrag";
import { createTrimDragStore } from "./trimDragStore";

const drag = (pendingDurationMs: number): TrimDrag => ({
  clipId: "a",
  track: "image",
  edge: "end",
  startClientX: 0,
  startDurationMs: 1000,
  startSourceStartMs: 0,
  startLeftPx: 0,
  pendingDurationMs,
  pendingSourceStartMs: 0,
  pendingLeftPx: 0,
});

it("tells its listeners of every new drag, not of the same one again, and not after they left", () => {
  const store = createTrimDragStore();
  const seen: Array<number | null> = [];
  const leave = store.subscribe(() => seen.push(store.get()?.pendingDurationMs ?? null));
  const first = drag(1100);
  store.set(first);
  store.set(first);
  store.set(drag(1200));
  store.set(null);
  leave();
  store.set(drag(1300));
  expect(seen).toEqual([1100, 1200, null]);
  expect(store.get()?.pendingDurationMs).toBe(1300);
});
