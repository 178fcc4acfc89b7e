// The composition the preview shows, and what lies at a playhead.
import { buildComposition, compositionCanvasFor } from "../../composition";
import type { CompositionIrInput, VideoSegmentInput } from "../../composition";
import { clampUnit } from "../../framing";
import type { ImageTransform, Project, TransformKeyframe } from "../../project/types";
import { clampedFramingAt } from "./geometry";
import type { WipeDirection } from "./framePainter";

export function previewComposition(project: Project): CompositionIrInput {
  return buildComposition(
    project.timeline,
    compositionCanvasFor(project.exportSettings),
    project.library,
    project.timelineSettings.masterVolume,
  );
}

export function segmentAt(segments: ReadonlyArray<VideoSegmentInput>, t: number): VideoSegmentInput | undefined {
  return segments.find((s) => s.timelineStartMs <= t && t < s.timelineEndMs);
}

export function clipProgress(segment: VideoSegmentInput, t: number): number {
  const length = segment.timelineEndMs - segment.timelineStartMs;
  if (length <= 0) return 0;
  return clampUnit((t - segment.timelineStartMs) / length);
}

export interface FrameSizes {
  imageWidth: number;
  imageHeight: number;
  canvasWidth: number;
  canvasHeight: number;
}

export function framingAtPlayhead(segment: VideoSegmentInput, t: number, sizes: FrameSizes): TransformKeyframe {
  return clampedFramingAt(
    clipProgress(segment, t),
    segment.transform as ImageTransform,
    sizes.imageWidth,
    sizes.imageHeight,
    sizes.canvasWidth,
    sizes.canvasHeight,
  );
}

export interface ActiveTransition {
  outgoing: VideoSegmentInput;
  incoming: VideoSegmentInput;
  progress: number;
  type: "dissolve" | "wipe";
  wipeDirection: WipeDirection;
}

export function transitionAt(segments: ReadonlyArray<VideoSegmentInput>, t: number): ActiveTransition | undefined {
  for (let i = 0; i + 1 < segments.length; i++) {
    const a = segments[i] as VideoSegmentInput;
    const b = segments[i + 1] as VideoSegmentInput;
    const transition = a.transitionOut;
    if (!transition || transition.type === "cut" || transition.durationMs === 0) continue;
    const d = transition.durationMs;
    const start = a.timelineEndMs - d;
    if (!(t >= start && t < a.timelineEndMs)) continue;
    const progress = clampUnit((t - start) / d);
    if (transition.type === "dissolve") {
      return { outgoing: a, incoming: b, progress, type: "dissolve", wipeDirection: "left" };
    }
    if (transition.type === "wipe") {
      return { outgoing: a, incoming: b, progress, type: "wipe", wipeDirection: transition.wipeDirection ?? "left" };
    }
  }
  return undefined;
}

/** Where in the file a video segment is at timeline time `t`, in seconds. */
export function sourceTimeSec(segment: VideoSegmentInput, t: number): number {
  const ms = (segment.sourceStartMs ?? 0) + (t - segment.timelineStartMs);
  return Math.min(ms, segment.sourceDurationMs ?? Infinity) / 1000;
}

export function isPastSourceEnd(segment: VideoSegmentInput, t: number): boolean {
  if (segment.sourceDurationMs === undefined) return false;
  return (segment.sourceStartMs ?? 0) + (t - segment.timelineStartMs) >= segment.sourceDurationMs;
}
