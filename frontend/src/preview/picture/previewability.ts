// Which assets the preview can show, and which decoded picture stands for a
// clip at a playhead.
import type { AudioSegmentInput, VideoSegmentInput } from "../../composition";
import { clipRotation, effectiveRotation, type QuarterTurn } from "../../framing";
import type { ImageTransform, MediaAsset } from "../../project/types";
import type { FrameSource } from "./framePainter";
import type { ImageCache } from "./imageCache";
import type { FrameRequest, VideoFrameSource } from "./videoFrameSource";

export function isPreviewable(asset: MediaAsset | undefined): boolean {
  if (!asset || asset.status !== "ready") return false;
  if (asset.kind === "image") return true;
  if (asset.kind === "video") return (asset.probe?.durationMs ?? 0) > 0;
  return false;
}

export type FrameRequestContext = Pick<FrameRequest, "resolveSrc" | "extractFrame">;

export function frameRequestFor(
  asset: MediaAsset,
  segment: VideoSegmentInput,
  timeMs: number,
  context: FrameRequestContext,
): FrameRequest {
  return { assetId: asset.id, path: asset.path, segment, timeMs, fingerprint: asset.fingerprint, ...context };
}

export function frameSourceAt(
  asset: MediaAsset | undefined,
  segment: VideoSegmentInput,
  timeMs: number,
  imageCache: ImageCache,
  videoSource: VideoFrameSource,
  context: FrameRequestContext,
): FrameSource | undefined {
  if (asset?.kind === "image") return imageCache.get(asset.id);
  if (asset?.kind === "video") return videoSource.peekFrameSource(frameRequestFor(asset, segment, timeMs, context));
  return undefined;
}

export type TransitionSourceMode = "both" | "outgoing-only" | "placeholder";

export function transitionSourceMode(
  outgoing: FrameSource | undefined,
  incoming: FrameSource | undefined,
): TransitionSourceMode {
  if (outgoing && incoming) return "both";
  if (outgoing) return "outgoing-only";
  return "placeholder";
}

export function mayStartVideoPlayback(
  clipId: string,
  audioPrepared: boolean,
  audioSegments: ReadonlyArray<Pick<AudioSegmentInput, "clipId" | "source">>,
): boolean {
  return audioPrepared || !audioSegments.some((s) => s.source === "video" && s.clipId === clipId);
}

/**
 * Whether a video's frames reach the page already turned by the file's
 * rotation metadata. Both do here: ffmpeg turns extracted stills upright
 * unless told not to, and the web view's video element draws its frames
 * turned (while its videoWidth and videoHeight keep the stored size, which
 * the painter's per-axis rescale absorbs).
 */
export const VIDEO_ELEMENT_FRAMES_UPRIGHT = true;
export const POSTER_FRAMES_UPRIGHT = true;

/**
 * The turn the painter still has to apply to a frame source. The effective
 * rotation adds the probed rotation to the clip's own; a frame that arrives
 * upright has had the probed part applied already, and turning it again
 * would show it twice turned, unlike the export.
 */
export function paintRotation(
  asset: MediaAsset | undefined,
  transform: Pick<ImageTransform, "rotationDegrees"> | undefined,
  source: FrameSource | undefined,
): QuarterTurn {
  // A picture always arrives upright: the web view turns an image element
  // by its orientation, and the native stills come out of ffmpeg turned.
  if (asset?.kind !== "video") return clipRotation(transform);
  const isElement = typeof HTMLVideoElement !== "undefined" && source instanceof HTMLVideoElement;
  const upright = isElement ? VIDEO_ELEMENT_FRAMES_UPRIGHT : POSTER_FRAMES_UPRIGHT;
  return upright ? clipRotation(transform) : effectiveRotation(asset, transform);
}
