import type { MediaAsset, Timeline, TimelineClip } from "../../project/types";
import { canTrimStart, effectiveTransitionMs, findAsset, type TimelineOp, type TrackKind } from "../../timeline";
import { endTrimMediaLimitMs, proposeEndTrim, proposeStartTrim } from "./geometry";

export type TrimEdge = "start" | "end";

export interface TrimDrag {
  clipId: string;
  track: TrackKind;
  edge: TrimEdge;
  startClientX: number;
  startDurationMs: number;
  startSourceStartMs: number;
  startLeftPx: number;
  pendingDurationMs: number;
  pendingSourceStartMs: number;
  pendingLeftPx: number;
}

export function beginTrimDrag(
  clip: TimelineClip,
  track: TrackKind,
  edge: TrimEdge,
  clientX: number,
  leftPx: number,
): TrimDrag {
  const sourceStartMs = clip.sourceStartMs ?? 0;
  return {
    clipId: clip.id,
    track,
    edge,
    startClientX: clientX,
    startDurationMs: clip.durationMs,
    startSourceStartMs: sourceStartMs,
    startLeftPx: leftPx,
    pendingDurationMs: clip.durationMs,
    pendingSourceStartMs: sourceStartMs,
    pendingLeftPx: leftPx,
  };
}

function trackClips(timeline: Timeline, track: TrackKind): ReadonlyArray<TimelineClip> {
  return track === "song" ? timeline.songClips : timeline.imageClips;
}

/** The drag with its pending values for the pointer at `clientX`; a refused start trim keeps the last accepted ones. */
export function moveTrimDrag(
  drag: TrimDrag,
  clientX: number,
  scale: number,
  timeline: Timeline,
  library: ReadonlyArray<MediaAsset>,
): TrimDrag {
  const clips = trackClips(timeline, drag.track);
  const index = clips.findIndex((clip) => clip.id === drag.clipId);
  const clip = clips[index];
  if (!clip) return drag;
  const deltaPx = clientX - drag.startClientX;
  const minimumMs = effectiveTransitionMs(clip.transitionOut);
  const probed = findAsset(library, clip.assetId)?.probe?.durationMs ?? null;
  if (drag.edge === "end") {
    const mediaLimitMs = endTrimMediaLimitMs(canTrimStart(clip, drag.track, library), probed, drag.startSourceStartMs);
    const pendingDurationMs = proposeEndTrim({
      startDurationMs: drag.startDurationMs,
      deltaPx,
      scale,
      minimumMs,
      mediaLimitMs,
    });
    return { ...drag, pendingDurationMs };
  }
  const previousClip = clips[index - 1];
  const proposal = proposeStartTrim({
    startDurationMs: drag.startDurationMs,
    startSourceStartMs: drag.startSourceStartMs,
    deltaPx,
    scale,
    minimumMs,
    probedDurationMs: probed,
    previous: previousClip
      ? { durationMs: previousClip.durationMs, transitionMs: effectiveTransitionMs(previousClip.transitionOut) }
      : null,
  });
  if (!proposal) return drag;
  return {
    ...drag,
    pendingDurationMs: proposal.durationMs,
    pendingSourceStartMs: proposal.sourceStartMs,
    pendingLeftPx: drag.startLeftPx + deltaPx,
  };
}

/**
 * The operation a released drag sends. A handle let go where it was grabbed
 * sends nothing: that is no edit, so no undo step and no unsaved change.
 */
export function trimDragOperation(drag: TrimDrag): TimelineOp | null {
  const moved =
    drag.pendingDurationMs !== drag.startDurationMs || drag.pendingSourceStartMs !== drag.startSourceStartMs;
  if (!moved) return null;
  if (drag.edge === "end")
    return { type: "set_clip_duration", clipId: drag.clipId, durationMs: drag.pendingDurationMs };
  return {
    type: "trim_clip_start",
    clipId: drag.clipId,
    sourceStartMs: drag.pendingSourceStartMs,
    durationMs: drag.pendingDurationMs,
  };
}
