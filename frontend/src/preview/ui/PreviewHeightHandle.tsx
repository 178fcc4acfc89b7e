import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { clampedHeight, dragHeight, HEIGHT_KEY_STEP_PX, heightBounds, startHeight } from "./heightClamp";

export interface PreviewHeightHandleProps {
  valuePx: number;
  containerWidthPx: number;
  containerHeightPx: number;
  measureHeightPx: () => number;
  onHeightChange: (px: number) => void;
  onHeightCommit: (px: number) => void;
}

export function PreviewHeightHandle({
  valuePx,
  containerWidthPx,
  containerHeightPx,
  measureHeightPx,
  onHeightChange,
  onHeightCommit,
}: PreviewHeightHandleProps) {
  const drag = useRef<{ startY: number; startHeight: number } | null>(null);
  const { minimum, maximum } = heightBounds(containerWidthPx, containerHeightPx);
  const clamp = (px: number) => clampedHeight(px, containerWidthPx, containerHeightPx);
  const current = () => startHeight(valuePx, measureHeightPx());
  const dragged = (y: number) =>
    drag.current
      ? dragHeight(drag.current.startHeight, drag.current.startY, y, containerWidthPx, containerHeightPx)
      : 0;

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { startY: event.clientY, startHeight: current() };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current) onHeightChange(dragged(event.clientY));
  };
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    const px = dragged(event.clientY);
    drag.current = null;
    onHeightChange(px);
    onHeightCommit(px);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const from = clamp(current());
    const next =
      event.key === "ArrowUp"
        ? clamp(from - HEIGHT_KEY_STEP_PX)
        : event.key === "ArrowDown"
          ? clamp(from + HEIGHT_KEY_STEP_PX)
          : event.key === "Home"
            ? clamp(0)
            : event.key === "End"
              ? clamp(Infinity)
              : undefined;
    if (next === undefined) return;
    event.preventDefault();
    onHeightChange(next);
    onHeightCommit(next);
  };

  return (
    <div
      role="separator"
      tabIndex={0}
      aria-orientation="horizontal"
      aria-label="Resize preview height"
      aria-valuemin={minimum}
      aria-valuemax={Number.isFinite(maximum) ? maximum : undefined}
      aria-valuenow={valuePx > 0 ? Math.round(valuePx) : undefined}
      aria-valuetext={`${Math.round(valuePx > 0 ? valuePx : 0)} pixels`}
      className="flex h-2 cursor-ns-resize items-center justify-center focus:outline focus:outline-accent"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onKeyDown={onKeyDown}
    >
      <div className="h-1 w-10 rounded bg-border" />
    </div>
  );
}
