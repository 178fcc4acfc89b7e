import { memo, useSyncExternalStore, type MouseEvent as ReactMouseEvent } from "react";
import { AppIcon } from "../../controls";
import type { TrackKind } from "../../timeline";
import { MIN_BLOCK_WIDTH_PX } from "./geometry";
import type { TimelineEditMode } from "./TimelineToolbar";
import type { TrimEdge } from "./trimDrag";
import type { TrimDragStore } from "./trimDragStore";

export interface TimelineClipBlockProps {
  clipId: string;
  leftPx: number;
  durationMs: number;
  label: string;
  track: TrackKind;
  stackIndex: number;
  clipCount: number;
  selected: boolean;
  hovered: boolean;
  editMode: TimelineEditMode | null;
  scale: number;
  /** The running trim drag when it is this block's; null otherwise, so other blocks need not follow it. */
  trimDrag: TrimDragStore | null;
  showVideoBadge: boolean;
  showPauseMusicBadge: boolean;
  showStartTrim: boolean;
  onClick: (clipId: string, durationMs: number, event: ReactMouseEvent<HTMLDivElement>) => void;
  onHover: (clipId: string, hovered: boolean) => void;
  onTrimStart: (clipId: string, leftPx: number, edge: TrimEdge, event: ReactMouseEvent<HTMLButtonElement>) => void;
}

const TRACK_WORD: Record<TrackKind, string> = { image: "image", song: "song" };

const subscribeToNothing = () => () => undefined;

/** One clip on a track; memoised, since a long timeline holds thousands of them. */
export const TimelineClipBlock = memo(function TimelineClipBlock(props: TimelineClipBlockProps) {
  const { clipId, editMode, trimDrag } = props;
  const drag = useSyncExternalStore(trimDrag?.subscribe ?? subscribeToNothing, () => trimDrag?.get() ?? null);
  const dragging = editMode === "trim" && drag?.clipId === clipId ? drag : null;
  const leftPx = dragging ? dragging.pendingLeftPx : props.leftPx;
  const widthPx = Math.max(
    (dragging ? dragging.pendingDurationMs : props.durationMs) * props.scale,
    MIN_BLOCK_WIDTH_PX,
  );
  // In trim mode an earlier clip lies above the next where transitions overlap them, so its end handle stays reachable.
  const zIndex =
    editMode === "trim"
      ? props.selected || props.hovered || dragging
        ? 50
        : props.clipCount - props.stackIndex
      : undefined;
  const tint =
    props.track === "image" ? "bg-primary/30 border-primary/60" : "bg-yellow-soft border-yellow/50 text-text";
  const ring = props.selected ? "ring-2 ring-yellow" : "";
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={`${TRACK_WORD[props.track]} clip ${props.label}`}
      aria-pressed={props.selected}
      data-clip-id={clipId}
      onClick={(event) => props.onClick(clipId, props.durationMs, event)}
      onMouseEnter={() => props.onHover(clipId, true)}
      onMouseLeave={() => props.onHover(clipId, false)}
      className={`absolute top-1 bottom-1 flex items-center overflow-hidden rounded-md border px-2 text-xs ${tint} ${ring}`}
      style={{ left: leftPx, width: widthPx, zIndex }}
    >
      {editMode === "trim" && props.showStartTrim ? (
        <TrimHandle
          edge="start"
          label={props.label}
          onMouseDown={(event) => props.onTrimStart(clipId, props.leftPx, "start", event)}
        />
      ) : null}
      <span className="truncate">{props.label}</span>
      {props.showVideoBadge ? (
        <span aria-label="Video clip" title="Video" className="ml-1 shrink-0">
          <AppIcon name="film" size={12} />
        </span>
      ) : null}
      {props.showPauseMusicBadge ? (
        <span aria-label="Pause music" title="Pause music" className="ml-1 shrink-0 font-semibold">
          II
        </span>
      ) : null}
      {editMode === "trim" ? (
        <TrimHandle
          edge="end"
          label={props.label}
          onMouseDown={(event) => props.onTrimStart(clipId, props.leftPx, "end", event)}
        />
      ) : null}
    </div>
  );
});

function TrimHandle({
  edge,
  label,
  onMouseDown,
}: {
  edge: TrimEdge;
  label: string;
  onMouseDown: (event: ReactMouseEvent<HTMLButtonElement>) => void;
}) {
  const side = edge === "start" ? "left-0" : "right-0";
  return (
    <button
      type="button"
      aria-label={`Trim ${edge} of ${label}`}
      title={`Trim ${edge} of ${label}`}
      onMouseDown={onMouseDown}
      onClick={(event) => event.stopPropagation()}
      className={`absolute top-0 bottom-0 ${side} w-3 cursor-ew-resize bg-yellow/70 hover:bg-yellow`}
    />
  );
}
