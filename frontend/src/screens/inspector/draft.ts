// The inspector's draft of one visual clip and the pure edits it makes to it.
// Every edit returns new records; the component only keeps the latest draft.
import {
  availableMotions,
  coverFillTransform,
  coverScale,
  defaultKeyframe,
  defaultTransformFor,
  inferKenBurnsMotion,
  kenBurnsFrom,
  rotateQuarterTurns,
  type AvailableMotions,
  type KenBurnsMotion,
  type Size,
} from "../../framing";
import type {
  ImageClip,
  ImageTransform,
  ImageTransitionOut,
  KenBurnsDirection,
  MediaAsset,
  TransformKeyframe,
  ViewportInsets,
  ZoomMotion,
} from "../../project/types";
import { CUT_IMAGE_TRANSITION, defaultClipDurationMs } from "../../timeline/model";
import type { TimelineOp } from "../../timeline/ops/types";
import { parseSecondsInputMs, formatSeconds1 } from "../../utils/format";

export interface InspectorDraft {
  transform: ImageTransform;
  durationMs: number;
  transitionOut: ImageTransitionOut;
  volume: number;
  pauseMusic: boolean;
}

export interface SaveOptions {
  resetDuration?: true;
}

export function initialDraft(clip: ImageClip, asset: MediaAsset | undefined): InspectorDraft {
  return {
    transform: defaultTransformFor(clip.transform, asset),
    durationMs: clip.durationMs,
    transitionOut: clip.transitionOut ?? { ...CUT_IMAGE_TRANSITION },
    volume: clip.volume ?? 1,
    pauseMusic: clip.pauseMusic === true,
  };
}

/** The framing the zoom and position controls edit, and the one thumbnails show. */
export function startFraming(transform: ImageTransform): TransformKeyframe {
  if (transform.mode === "static") return transform.static ?? transform.kenBurns?.from ?? { ...defaultKeyframe };
  return transform.kenBurns?.from ?? { ...defaultKeyframe };
}

export function motionOf(transform: ImageTransform): KenBurnsMotion {
  const kb = transform.kenBurns;
  if (!kb) return { zoomMotion: "in" };
  if (kb.direction !== undefined || kb.zoomMotion !== undefined) {
    const motion: KenBurnsMotion = {};
    if (kb.direction !== undefined) motion.direction = kb.direction;
    if (kb.zoomMotion !== undefined) motion.zoomMotion = kb.zoomMotion;
    return motion;
  }
  return inferKenBurnsMotion(kb.from, kb.to);
}

export function possibleMotions(transform: ImageTransform): AvailableMotions {
  return availableMotions(startFraming(transform));
}

export function withStartFraming(transform: ImageTransform, k: TransformKeyframe): ImageTransform {
  if (transform.mode === "static") return { ...transform, static: { ...k } };
  return { ...transform, mode: "kenBurns", kenBurns: kenBurnsFrom(k, motionOf(transform)) };
}

export function rotateBy(transform: ImageTransform, delta: 90 | -90): ImageTransform {
  return { ...transform, rotationDegrees: rotateQuarterTurns(transform.rotationDegrees, delta) };
}

/** The keys that survive a change of animation mode. */
function carried(transform: ImageTransform): Partial<ImageTransform> {
  const kept: Partial<ImageTransform> = {};
  if (transform.cropEnabled !== undefined) kept.cropEnabled = transform.cropEnabled;
  if (transform.viewportInsets !== undefined) kept.viewportInsets = transform.viewportInsets;
  if (transform.rotationDegrees !== undefined) kept.rotationDegrees = transform.rotationDegrees;
  return kept;
}

export function toStatic(transform: ImageTransform): ImageTransform {
  return { mode: "static", ...carried(transform), static: { ...startFraming(transform) } };
}

export function toKenBurns(transform: ImageTransform): ImageTransform {
  return {
    mode: "kenBurns",
    ...carried(transform),
    kenBurns: kenBurnsFrom(startFraming(transform), { zoomMotion: "in" }),
  };
}

export function withMotion(transform: ImageTransform, motion: KenBurnsMotion): ImageTransform {
  return { ...transform, mode: "kenBurns", kenBurns: kenBurnsFrom(startFraming(transform), motion) };
}

export function clickDirection(transform: ImageTransform, d: KenBurnsDirection): ImageTransform {
  const current = motionOf(transform);
  const motion: KenBurnsMotion = {};
  if (current.direction !== d) motion.direction = d;
  if (current.zoomMotion !== undefined) motion.zoomMotion = current.zoomMotion;
  return withMotion(transform, motion);
}

export function clickZoomMotion(transform: ImageTransform, z: ZoomMotion): ImageTransform {
  const current = motionOf(transform);
  const motion: KenBurnsMotion = {};
  if (current.direction !== undefined) motion.direction = current.direction;
  if (current.zoomMotion !== z) motion.zoomMotion = z;
  return withMotion(transform, motion);
}

export function setCropping(transform: ImageTransform, on: boolean): ImageTransform {
  if (on) return { ...transform, cropEnabled: true };
  // The insets stay so that turning cropping back on restores them.
  const next = { ...transform };
  delete next.cropEnabled;
  return next;
}

export function insetsAreValid(i: ViewportInsets): boolean {
  return i.left + i.right < 1 && i.top + i.bottom < 1;
}

export function withInsets(transform: ImageTransform, insets: ViewportInsets): ImageTransform {
  if (transform.cropEnabled !== true || !insetsAreValid(insets)) return transform;
  const next: ImageTransform = { ...transform, cropEnabled: true };
  if (insets.left === 0 && insets.right === 0 && insets.top === 0 && insets.bottom === 0) delete next.viewportInsets;
  else next.viewportInsets = { ...insets };
  return next;
}

/** Cover-fills the canvas: cropping and any move are dropped, the quarter turn kept. */
export function fillCanvas(transform: ImageTransform, picture: Size, canvas: Size): ImageTransform {
  const next = coverFillTransform(picture.width, picture.height, canvas.width, canvas.height);
  if (transform.rotationDegrees !== undefined) next.rotationDegrees = transform.rotationDegrees;
  return next;
}

export const ZOOM_SLIDER_MIN = 0.5;
export const ZOOM_SLIDER_STEP = 0.01;

export function zoomSliderMax(picture: Size | null, canvas: Size): number {
  if (picture === null) return 3;
  return Math.max(3, coverScale(picture.width, picture.height, canvas.width, canvas.height));
}

/** The new duration typed in the field, or null when the text changes nothing. */
export function readDurationInput(text: string, currentMs: number): number | null {
  const ms = parseSecondsInputMs(text);
  if (ms === null || ms === currentMs) return null;
  if (ms === parseSecondsInputMs(formatSeconds1(currentMs))) return null;
  return ms;
}

/** The default a photo's duration goes back to; none for a video or without a project. */
export function durationResetTarget(
  asset: MediaAsset | undefined,
  defaultPhotoDurationMs: number | undefined,
): number | null {
  if (defaultPhotoDurationMs === undefined || asset === undefined || asset.kind === "video") return null;
  return defaultClipDurationMs(asset, defaultPhotoDurationMs);
}

export function durationResetDisabled(
  target: number | null,
  resetRequested: boolean,
  draftDurationMs: number,
  usesCustomDuration: boolean,
): boolean {
  if (target === null || resetRequested) return true;
  return draftDurationMs === target && !usesCustomDuration;
}

export type TransitionType = ImageTransitionOut["type"];

export const DEFAULT_TRANSITION_MS = 500;

export function changeTransitionType(current: ImageTransitionOut, type: TransitionType): ImageTransitionOut {
  if (type === "cut") return { type: "cut", durationMs: 0 };
  const durationMs = current.durationMs === 0 ? DEFAULT_TRANSITION_MS : current.durationMs;
  if (type === "dissolve") return { type: "dissolve", durationMs };
  return { type: "wipe", durationMs, wipeDirection: current.wipeDirection ?? "left" };
}

export type CropEdge = "left" | "right";

/** Below this much visible width a drag is refused and the insets go back to the drag's start. */
export const CROP_MAX_HORIZONTAL = 0.99;

function clamp01(x: number): number {
  return Math.min(1, Math.max(0, x));
}

export function dragCropEdge(start: ViewportInsets, edge: CropEdge, dx: number, width: number): ViewportInsets {
  const delta = width <= 0 ? 0 : dx / width;
  const next =
    edge === "left"
      ? { ...start, left: clamp01(start.left + delta) }
      : { ...start, right: clamp01(start.right - delta) };
  return next.left + next.right >= CROP_MAX_HORIZONTAL ? { ...start } : next;
}

export function behaviorOperation(clip: ImageClip, asset: MediaAsset | undefined, draft: InspectorDraft): TimelineOp {
  const isVideo = asset?.kind === "video";
  return {
    type: "apply_visual_clip_behavior",
    clipId: clip.id,
    durationMs: draft.durationMs,
    transform: draft.transform,
    transitionOut: draft.transitionOut,
    ...(isVideo ? { volume: draft.volume, pauseMusic: draft.pauseMusic } : {}),
  };
}

export function inspectorOperations(
  clip: ImageClip,
  asset: MediaAsset | undefined,
  draft: InspectorDraft,
  options: SaveOptions | undefined,
): TimelineOp[] {
  const behavior = behaviorOperation(clip, asset, draft);
  if (options?.resetDuration) return [{ type: "reset_photo_clip_duration", clipId: clip.id }, behavior];
  return [behavior];
}

export function needsPauseMusicConfirmation(
  clip: ImageClip,
  asset: MediaAsset | undefined,
  draft: InspectorDraft,
): boolean {
  return asset?.kind === "video" && draft.pauseMusic !== (clip.pauseMusic === true);
}
