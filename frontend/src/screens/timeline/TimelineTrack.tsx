import { memo, useCallback, useState, type MouseEvent as ReactMouseEvent } from "react";
import type { MediaAsset, TimelineClip } from "../../project/types";
import { assetIndexOf, canTrimStart, clipLabel, isPauseClip, isVideoClip, type TrackKind } from "../../timeline";
import { MIN_BLOCK_WIDTH_PX, type ClipLayout } from "./geometry";
import { TimelineClipBlock } from "./TimelineClipBlock";
import type { TimelineEditMode } from "./TimelineToolbar";
import type { TrimEdge } from "./trimDrag";
import type { TrimDragStore } from "./trimDragStore";

export interface TimelineTrackProps {
  label: string;
  track: TrackKind;
  layouts: ReadonlyArray<ClipLayout>;
  library: ReadonlyArray<MediaAsset>;
  clips: ReadonlyArray<TimelineClip>;
  trackWidthPx: number;
  selectedClipId: string | null;
  editMode: TimelineEditMode | null;
  scale: number;
  /** The clip of this track whose edge is being dragged: drawn wherever the view is, from the drag store. */
  draggedClipId: string | null;
  trimDragStore: TrimDragStore;
  /** The stretch of the content, in pixels, whose blocks are drawn; blocks outside it are left out. */
  drawnFromPx: number;
  drawnToPx: number;
  onClipClick: (clipId: string, durationMs: number, event: ReactMouseEvent<HTMLDivElement>) => void;
  onTrimStart: (clipId: string, leftPx: number, edge: TrimEdge, event: ReactMouseEvent<HTMLButtonElement>) => void;
}

export const TimelineTrack = memo(function TimelineTrack(props: TimelineTrackProps) {
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  const onHover = useCallback(
    (clipId: string, hovered: boolean) =>
      setHoveredId((current) => (hovered ? clipId : current === clipId ? null : current)),
    [],
  );
  const assets = assetIndexOf(props.library);
  const isImage = props.track === "image";
  return (
    <div role="group" aria-label={props.label} className="relative h-12" style={{ width: props.trackWidthPx }}>
      {props.layouts.map((layout, index) => {
        const clip = props.clips[index];
        if (!clip) return null;
        const dragged = props.draggedClipId === clip.id;
        const right = layout.leftPx + Math.max(layout.widthPx, MIN_BLOCK_WIDTH_PX);
        if (!dragged && (right < props.drawnFromPx || layout.leftPx > props.drawnToPx)) return null;
        return (
          <TimelineClipBlock
            key={clip.id}
            clipId={clip.id}
            leftPx={layout.leftPx}
            durationMs={layout.durationMs}
            label={clipLabel(clip, assets)}
            track={props.track}
            stackIndex={index}
            clipCount={props.clips.length}
            selected={props.selectedClipId === clip.id}
            hovered={hoveredId === clip.id}
            editMode={props.editMode}
            scale={props.scale}
            trimDrag={dragged ? props.trimDragStore : null}
            showVideoBadge={isImage && isVideoClip(clip, props.library)}
            showPauseMusicBadge={isImage && "pauseMusic" in clip && isPauseClip(clip)}
            showStartTrim={canTrimStart(clip, props.track, props.library)}
            onClick={props.onClipClick}
            onHover={onHover}
            onTrimStart={props.onTrimStart}
          />
        );
      })}
    </div>
  );
});
