import { useState, type MouseEvent as ReactMouseEvent } from "react";
import type { MediaAsset, TimelineClip } from "../../project/types";
import { assetsById, canTrimStart, clipLabel, isPauseClip, isVideoClip, type TrackKind } from "../../timeline";
import type { ClipLayout } from "./geometry";
import { TimelineClipBlock } from "./TimelineClipBlock";
import type { TimelineEditMode } from "./TimelineToolbar";
import type { TrimDrag, TrimEdge } from "./trimDrag";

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
  trimDrag: TrimDrag | null;
  onClipClick: (clip: TimelineClip, layout: ClipLayout, event: ReactMouseEvent<HTMLDivElement>) => void;
  onTrimStart: (
    clip: TimelineClip,
    layout: ClipLayout,
    edge: TrimEdge,
    event: ReactMouseEvent<HTMLButtonElement>,
  ) => void;
}

export function TimelineTrack(props: TimelineTrackProps) {
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  const assets = assetsById(props.library);
  return (
    <div role="group" aria-label={props.label} className="relative h-12" style={{ width: props.trackWidthPx }}>
      {props.layouts.map((layout, index) => {
        const clip = props.clips[index];
        if (!clip) return null;
        const isImage = props.track === "image";
        return (
          <TimelineClipBlock
            key={clip.id}
            layout={layout}
            label={clipLabel(clip, assets)}
            track={props.track}
            stackIndex={index}
            clipCount={props.clips.length}
            selected={props.selectedClipId === clip.id}
            hovered={hoveredId === clip.id}
            editMode={props.editMode}
            scale={props.scale}
            trimDrag={props.trimDrag}
            showVideoBadge={isImage && isVideoClip(clip, props.library)}
            showPauseMusicBadge={isImage && "pauseMusic" in clip && isPauseClip(clip)}
            showStartTrim={canTrimStart(clip, props.track, props.library)}
            onClick={(event) => props.onClipClick(clip, layout, event)}
            onHover={(hovered) => setHoveredId((current) => (hovered ? clip.id : current === clip.id ? null : current))}
            onTrimStart={(edge, event) => props.onTrimStart(clip, layout, edge, event)}
          />
        );
      })}
    </div>
  );
}
