// What one preview frame shows at a playhead, and how each picture is framed.
import type { VideoSegmentInput } from "../../composition";
import { sourceDimensions, type LoadedPicture } from "../../framing";
import type { ImageTransform, MediaAsset } from "../../project/types";
import { findAsset, type Library } from "../../timeline/model";
import type { FramePaintParams, FrameSource, WipeDirection } from "./framePainter";
import { framingAtPlayhead, segmentAt, transitionAt } from "./playheadComposition";
import { isPreviewable, paintRotation } from "./previewability";

export const NO_CLIP_MESSAGE = "No clip at playhead";
export const UNAVAILABLE_MESSAGE = "Asset unavailable";

export interface FrameSlot {
  asset: MediaAsset;
  segment: VideoSegmentInput;
}

export type FramePlan =
  | { kind: "placeholder"; message: string }
  | { kind: "single"; slot: FrameSlot }
  | {
      kind: "transition";
      type: "dissolve" | "wipe";
      progress: number;
      wipeDirection: WipeDirection;
      outgoing: FrameSlot;
      incoming: FrameSlot;
    };

export function framePlanAt(segments: ReadonlyArray<VideoSegmentInput>, library: Library, t: number): FramePlan {
  const byId = (id: string) => findAsset(library, id);
  const transition = transitionAt(segments, t);
  if (transition) {
    const out = byId(transition.outgoing.assetId);
    const inc = byId(transition.incoming.assetId);
    if (!out || !inc || !isPreviewable(out) || !isPreviewable(inc)) {
      return { kind: "placeholder", message: UNAVAILABLE_MESSAGE };
    }
    return {
      kind: "transition",
      type: transition.type,
      progress: transition.progress,
      wipeDirection: transition.wipeDirection,
      outgoing: { asset: out, segment: transition.outgoing },
      incoming: { asset: inc, segment: transition.incoming },
    };
  }
  const segment = segmentAt(segments, t);
  if (!segment) return { kind: "placeholder", message: NO_CLIP_MESSAGE };
  const asset = byId(segment.assetId);
  if (!asset || !isPreviewable(asset)) return { kind: "placeholder", message: UNAVAILABLE_MESSAGE };
  return { kind: "single", slot: { asset, segment } };
}

export function planSlots(plan: FramePlan): FrameSlot[] {
  if (plan.kind === "single") return [plan.slot];
  if (plan.kind === "transition") return [plan.outgoing, plan.incoming];
  return [];
}

export function slotPaintParams(
  slot: FrameSlot,
  source: FrameSource,
  t: number,
  canvas: { width: number; height: number },
): FramePaintParams {
  const transform = slot.segment.transform as ImageTransform;
  const size = sourceDimensions(slot.asset, source as unknown as LoadedPicture, transform);
  const keyframe = framingAtPlayhead(slot.segment, t, {
    imageWidth: size.width,
    imageHeight: size.height,
    canvasWidth: canvas.width,
    canvasHeight: canvas.height,
  });
  const cropEnabled = transform.cropEnabled ?? false;
  return {
    imageWidth: size.width,
    imageHeight: size.height,
    canvasWidth: canvas.width,
    canvasHeight: canvas.height,
    keyframe,
    rotationDegrees: paintRotation(slot.asset, transform, source),
    cropEnabled,
    ...(cropEnabled && transform.viewportInsets ? { viewportInsets: transform.viewportInsets } : {}),
  };
}

/** [start, end) of every "Pause music" clip on the visual track. */
export function pauseMusicSpans(
  clips: ReadonlyArray<{
    durationMs: number;
    pauseMusic?: boolean;
    transitionOut?: { type: string; durationMs: number };
  }>,
  effectiveTransitionMs: (t: { type: string; durationMs: number } | undefined) => number,
): Array<[number, number]> {
  const spans: Array<[number, number]> = [];
  let start = 0;
  clips.forEach((clip, i) => {
    const end = start + clip.durationMs;
    if (clip.pauseMusic) spans.push([start, end]);
    start = end - (i < clips.length - 1 ? effectiveTransitionMs(clip.transitionOut) : 0);
  });
  return spans;
}
