import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { insetsOrNone, visibleRectForInsets } from "../../framing";
import type { ViewportInsets } from "../../project/types";
import { dragCropEdge, type CropEdge } from "./draft";

export interface CropOverlayProps {
  insets: ViewportInsets | undefined;
  onInsetsChange: (insets: ViewportInsets) => void;
}

interface Drag {
  edge: CropEdge;
  pointerId: number;
  startX: number;
  startInsets: ViewportInsets;
  last: ViewportInsets;
}

const HANDLE_WIDTH_PX = 10;

export function CropOverlay({ insets, onInsetsChange }: CropOverlayProps) {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const drag = useRef<Drag | null>(null);

  useEffect(() => {
    const node = box.current;
    if (!node) return;
    const measure = () => setSize({ width: node.clientWidth, height: node.clientHeight });
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);

  const current = insetsOrNone(insets);
  const rect = visibleRectForInsets(size.width, size.height, current);

  const start = (edge: CropEdge) => (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { edge, pointerId: event.pointerId, startX: event.clientX, startInsets: current, last: current };
  };
  const move = (event: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    d.last = dragCropEdge(d.startInsets, d.edge, event.clientX - d.startX, size.width);
    onInsetsChange(d.last);
  };
  const end = (event: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    drag.current = null;
    onInsetsChange(d.last);
  };

  const handle = (edge: CropEdge, x: number) => (
    <div
      role="slider"
      aria-label={edge === "left" ? "Crop left edge" : "Crop right edge"}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round((edge === "left" ? current.left : current.right) * 100)}
      tabIndex={0}
      className="absolute top-0 h-full cursor-ew-resize bg-white/70"
      style={{ left: x - HANDLE_WIDTH_PX / 2, width: HANDLE_WIDTH_PX, touchAction: "none" }}
      onPointerDown={start(edge)}
      onPointerMove={move}
      onPointerUp={end}
      onPointerCancel={end}
    />
  );

  return (
    <div ref={box} className="absolute inset-0" data-testid="crop-overlay">
      {size.width > 0 && size.height > 0 ? (
        <>
          <div className="pointer-events-none absolute top-0 left-0 h-full bg-black/40" style={{ width: rect.x }} />
          <div
            className="pointer-events-none absolute top-0 right-0 h-full bg-black/40"
            style={{ width: Math.max(0, size.width - rect.x - rect.width) }}
          />
          <div
            className="pointer-events-none absolute border border-dashed border-white"
            style={{ left: rect.x, top: rect.y, width: rect.width, height: rect.height }}
          />
          {handle("left", rect.x)}
          {handle("right", rect.x + rect.width)}
        </>
      ) : null}
    </div>
  );
}
