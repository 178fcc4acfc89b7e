import { useEffect, useState, type RefObject } from "react";

export interface InViewOptions {
  enabled: boolean;
  root?: Element | null;
  rootMargin?: string;
  /** The first entry into view counts for good. */
  latchOnFirstVisible?: boolean;
}

export const IN_VIEW_MARGIN = "200px 0px";

type InViewListener = (visible: boolean) => void;

interface SharedObserver {
  observer: IntersectionObserver;
  listeners: Map<Element, InViewListener>;
}

// A list of hundreds of thumbnails shares one observer per scrolling area and
// margin: the engine works out every observer's geometry on each frame, so one
// observer per thumbnail costs the scrolling frames dearly.
const sharedObservers = new Map<Element | null, Map<string, SharedObserver>>();

function observe(node: Element, root: Element | null, rootMargin: string, listener: InViewListener): () => void {
  let byMargin = sharedObservers.get(root);
  if (!byMargin) {
    byMargin = new Map();
    sharedObservers.set(root, byMargin);
  }
  let shared = byMargin.get(rootMargin);
  if (!shared) {
    const listeners = new Map<Element, InViewListener>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting);
      },
      { root, rootMargin },
    );
    shared = { observer, listeners };
    byMargin.set(rootMargin, shared);
  }
  const { observer, listeners } = shared;
  listeners.set(node, listener);
  observer.observe(node);
  return () => {
    if (listeners.get(node) !== listener) return;
    listeners.delete(node);
    observer.unobserve(node);
    if (listeners.size > 0) return;
    observer.disconnect();
    byMargin.delete(rootMargin);
    if (byMargin.size === 0) sharedObservers.delete(root);
  };
}

export function useInView(element: RefObject<Element | null>, options: InViewOptions): boolean {
  const { enabled, root = null, rootMargin = IN_VIEW_MARGIN, latchOnFirstVisible = false } = options;
  const [inView, setInView] = useState(false);

  useEffect(() => {
    if (!enabled) return;
    if (typeof IntersectionObserver === "undefined") {
      setInView(true);
      return;
    }
    let stop: (() => void) | null = null;
    let frame = 0;
    const attach = () => {
      const node = element.current;
      if (!node) {
        frame = requestAnimationFrame(attach);
        return;
      }
      stop = observe(node, root, rootMargin, (visible) => {
        setInView(visible);
        if (visible && latchOnFirstVisible) {
          stop?.();
          stop = null;
        }
      });
    };
    attach();
    return () => {
      cancelAnimationFrame(frame);
      stop?.();
    };
  }, [enabled, root, rootMargin, latchOnFirstVisible, element]);

  return enabled ? inView : true;
}
