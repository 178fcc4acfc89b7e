import { useEffect, useState, type RefObject } from "react";

export interface InViewOptions {
  enabled: boolean;
  root?: Element | null;
  rootMargin?: string;
  /** The first entry into view counts for good. */
  latchOnFirstVisible?: boolean;
}

export const IN_VIEW_MARGIN = "200px 0px";

export function useInView(element: RefObject<Element | null>, options: InViewOptions): boolean {
  const { enabled, root = null, rootMargin = IN_VIEW_MARGIN, latchOnFirstVisible = false } = options;
  const [inView, setInView] = useState(false);

  useEffect(() => {
    if (!enabled) return;
    if (typeof IntersectionObserver === "undefined") {
      setInView(true);
      return;
    }
    let observer: IntersectionObserver | null = null;
    let frame = 0;
    let latched = false;
    const attach = () => {
      const node = element.current;
      if (!node) {
        frame = requestAnimationFrame(attach);
        return;
      }
      observer = new IntersectionObserver(
        (entries) => {
          if (latched) return;
          const visible = entries.some((e) => e.isIntersecting);
          if (visible) {
            setInView(true);
            if (latchOnFirstVisible) {
              latched = true;
              observer?.disconnect();
            }
          } else {
            setInView(false);
          }
        },
        { root, rootMargin },
      );
      observer.observe(node);
    };
    attach();
    return () => {
      cancelAnimationFrame(frame);
      observer?.disconnect();
    };
  }, [enabled, root, rootMargin, latchOnFirstVisible, element]);

  return enabled ? inView : true;
}
