import type { ImageClip, SongClip } from "../../project/types";
import { effectiveTransitionMs, placeClips, placeSongs } from "../../timeline";

/** Zoom steps, widest first; index 6 (80 px per second) is a new project's default. */
const ZOOM_STEPS: ReadonlyArray<{ multiplier: number; label: string }> = [
  { multiplier: 1 / 64, label: "All" },
  { multiplier: 1 / 32, label: "Overview" },
  { multiplier: 1 / 16, label: "Distant" },
  { multiplier: 1 / 8, label: "Broad" },
  { multiplier: 1 / 4, label: "Far" },
  { multiplier: 1 / 2, label: "Wide" },
  { multiplier: 1, label: "Medium" },
  { multiplier: 2, label: "Tight" },
  { multiplier: 4, label: "Close" },
];
const BASE_PX_PER_MS = 0.08;
const MEDIUM = { multiplier: 1, label: "Medium" };
export const MAX_ZOOM_INDEX = ZOOM_STEPS.length - 1;
export const MIN_TRACK_WIDTH_PX = 320;
export const MIN_BLOCK_WIDTH_PX = 24;
/** How far ahead of the viewport's left edge the playhead lands when playback scrolls the tracks. */
const FOLLOW_LEAD_PX = 24;

export interface ClipLayout {
  clipId: string;
  startMs: number;
  durationMs: number;
  widthPx: number;
  leftPx: number;
}

function zoomStep(index: number) {
  return ZOOM_STEPS[index] ?? MEDIUM;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export const TimelineGeometry = {
  /** Pixels per millisecond at a zoom index; an index outside the table counts as "Medium". */
  scale(index: number): number {
    return BASE_PX_PER_MS * zoomStep(index).multiplier;
  },
  label(index: number): string {
    return zoomStep(index).label;
  },
  canZoomIn(index: number): boolean {
    return index < MAX_ZOOM_INDEX;
  },
  canZoomOut(index: number): boolean {
    return index > 0;
  },
  step(index: number, delta: 1 | -1): number {
    return clamp(index + delta, 0, MAX_ZOOM_INDEX);
  },

  imageLayouts(clips: ReadonlyArray<ImageClip>, scale: number): ClipLayout[] {
    return placeClips(clips).map(({ clip, timelineStartMs }) =>
      layoutOf(clip.id, timelineStartMs, clip.durationMs, scale),
    );
  },
  songLayouts(songs: ReadonlyArray<SongClip>, scale: number): ClipLayout[] {
    return placeSongs(songs).map(({ clip, timelineStartMs }) =>
      layoutOf(clip.id, timelineStartMs, clip.durationMs, scale),
    );
  },

  trackWidthPx(totalMs: number, scale: number): number {
    return Math.max(totalMs * scale, MIN_TRACK_WIDTH_PX);
  },
  pxToMs(px: number, scale: number): number {
    return scale === 0 ? 0 : Math.round(px / scale);
  },
  msToPx(ms: number, scale: number): number {
    return ms * scale;
  },
  blockWidthPx(durationMs: number, scale: number): number {
    return Math.max(durationMs * scale, MIN_BLOCK_WIDTH_PX);
  },

  /** The scroll offset that keeps the playhead where it was on screen after the scale went from `from` to `to`. */
  anchoredScrollLeft(playheadMs: number, from: number, to: number, scrollLeft: number): number {
    return Math.max(0, playheadMs * to - (playheadMs * from - scrollLeft));
  },

  /**
   * While playing: the scroll offset that brings the playhead back into view, or null when it is visible
   * (or nothing can scroll). `playheadX` is the playhead's x in the scrolled content.
   */
  followScrollLeft(viewportWidth: number, maxScrollLeft: number, scrollLeft: number, playheadX: number): number | null {
    if (viewportWidth <= 0 || maxScrollLeft <= 0) return null;
    if (scrollLeft <= playheadX && playheadX < scrollLeft + viewportWidth) return null;
    const next = clamp(playheadX - Math.min(FOLLOW_LEAD_PX, viewportWidth / 2), 0, maxScrollLeft);
    return next === scrollLeft ? null : next;
  },
};

function layoutOf(clipId: string, startMs: number, durationMs: number, scale: number): ClipLayout {
  return { clipId, startMs, durationMs, widthPx: durationMs * scale, leftPx: startMs * scale };
}

/**
 * The scroll offset the drawn blocks follow, in steps of half a viewport:
 * blocks are drawn a whole viewport past either edge of this anchor, so they
 * still cover the view, and the tracks re-render a few times per viewport
 * scrolled instead of on every frame.
 */
export function drawnRangeAnchor(scrollLeft: number, viewportWidth: number): number {
  const step = Math.max(1, Math.floor(viewportWidth / 2));
  return Math.floor(scrollLeft / step) * step;
}

/** The shortest a clip may be trimmed to: its own outgoing transition must still fit. */
export function minimumTrimMs(transition: { type: string; durationMs: number } | undefined): number {
  return effectiveTransitionMs(transition);
}

/** Where a slice click at `ms` inside a clip cuts: never inside the clip's own outgoing transition at either end. */
export function sliceAtMs(ms: number, durationMs: number, transitionMs: number): number {
  return clamp(ms, transitionMs, durationMs - transitionMs);
}

export interface EndTrimInput {
  startDurationMs: number;
  deltaPx: number;
  scale: number;
  minimumMs: number;
  /** What is left of the media after the clip's source start; null when the clip may run past it (photos). */
  mediaLimitMs: number | null;
}

/** The pending duration while the end handle is dragged. */
export function proposeEndTrim({ startDurationMs, deltaPx, scale, minimumMs, mediaLimitMs }: EndTrimInput): number {
  const proposed = startDurationMs + TimelineGeometry.pxToMs(deltaPx, scale);
  const atLeastMinimum = Math.max(minimumMs, proposed);
  if (mediaLimitMs === null) return atLeastMinimum;
  return Math.max(minimumMs, Math.min(atLeastMinimum, mediaLimitMs));
}

/** The media limit of an end trim: what is left after the source start, for clips that can be start-trimmed. */
export function endTrimMediaLimitMs(
  canTrimStart: boolean,
  probedDurationMs: number | null | undefined,
  sourceStartMs: number,
): number | null {
  if (!canTrimStart || probedDurationMs === null || probedDurationMs === undefined) return null;
  return Math.max(0, probedDurationMs - sourceStartMs);
}

export interface StartTrimInput {
  startDurationMs: number;
  startSourceStartMs: number;
  deltaPx: number;
  scale: number;
  minimumMs: number;
  probedDurationMs: number | null;
  /** The clip before this one on the same track, with its own transition length; null for the first clip. */
  previous: { durationMs: number; transitionMs: number } | null;
}

export interface StartTrimProposal {
  sourceStartMs: number;
  durationMs: number;
}

/** The pending source start and duration while the start handle is dragged; null when the move is refused. */
export function proposeStartTrim(input: StartTrimInput): StartTrimProposal | null {
  const { startDurationMs: d0, startSourceStartMs: s0, minimumMs, probedDurationMs, previous } = input;
  const delta = TimelineGeometry.pxToMs(input.deltaPx, input.scale);
  const pastMedia = (source: number, duration: number) =>
    probedDurationMs !== null && source + duration > probedDurationMs;
  if (delta === 0) return { sourceStartMs: s0, durationMs: d0 };
  if (delta > 0) {
    const duration = d0 - delta;
    const source = s0 + delta;
    if (duration < minimumMs || pastMedia(source, duration)) return null;
    return { sourceStartMs: source, durationMs: duration };
  }
  const extend = -delta;
  const source = s0 - Math.min(s0, extend);
  const duration = d0 + extend;
  if (duration < minimumMs || pastMedia(source, duration)) return null;
  if (previous === null || previous.durationMs - extend < previous.transitionMs) return null;
  return { sourceStartMs: source, durationMs: duration };
}
