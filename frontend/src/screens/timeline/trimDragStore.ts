import type { TrimDrag } from "./trimDrag";

/**
 * The running trim drag, held outside React state: a drag changes its pending
 * values on every pointer move, and only the dragged block draws them, so
 * only that block listens. The editor re-renders when a drag starts or ends,
 * never while it moves.
 */
export interface TrimDragStore {
  get(): TrimDrag | null;
  set(drag: TrimDrag | null): void;
  subscribe(listener: () => void): () => void;
}

export function createTrimDragStore(): TrimDragStore {
  let current: TrimDrag | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => current,
    set(drag) {
      if (drag === current) return;
      current = drag;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
