// Edits reach the preview one painted frame after the rest of the window.
// Rebuilding a long project's composition, sound segments and frame takes
// tens of milliseconds; the timeline's own repaint after a slice or a trim
// should not wait for it.
import { useEffect, useRef, useState } from "react";

/** Runs `fn` once the next frame has been painted; answers a cancel. */
export function afterNextPaint(fn: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== "function") {
    timer = setTimeout(fn, 0);
    return () => clearTimeout(timer);
  }
  // A task queued from inside the frame's callbacks runs after that frame's paint.
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(fn, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}

/**
 * `value` as it was after the last painted frame. A value changing on every
 * frame is still followed once a frame: a pending update takes whatever is
 * newest when it runs.
 */
export function useValueAfterPaint<T>(value: T): T {
  const [shown, setShown] = useState(value);
  const latest = useRef(value);
  latest.current = value;
  const cancel = useRef<(() => void) | null>(null);
  useEffect(() => {
    if (Object.is(shown, value) || cancel.current) return;
    cancel.current = afterNextPaint(() => {
      cancel.current = null;
      setShown(latest.current);
    });
  }, [shown, value]);
  useEffect(
    () => () => {
      cancel.current?.();
      cancel.current = null;
    },
    [],
  );
  return shown;
}
