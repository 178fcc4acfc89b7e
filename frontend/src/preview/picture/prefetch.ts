// Loads the pictures the preview will need soon, so that playback does not
// wait for a decode at a clip's first frame.
import type { VideoSegmentInput } from "../../composition";
import type { MediaAsset } from "../../project/types";
import { assetIndexOf, effectiveTransitionMs, type Library } from "../../timeline/model";
import type { ImageCache } from "./imageCache";
import { frameRequestFor, isPreviewable, type FrameRequestContext } from "./previewability";
import type { VideoFrameSource } from "./videoFrameSource";

export const PREFETCH_LOOKAHEAD_MS = 1500;

export interface PrefetchItem {
  segment: VideoSegmentInput;
  timeMs: number;
  kind: "image" | "video";
  asset: MediaAsset;
}

export interface PrefetchRequest extends FrameRequestContext {
  playheadMs: number;
  segments: ReadonlyArray<VideoSegmentInput>;
  library: Library;
  lookaheadMs: number;
  imageCache: ImageCache;
  videoCache: VideoFrameSource;
}

export function prefetchItems(
  playheadMs: number,
  segments: ReadonlyArray<VideoSegmentInput>,
  library: Library,
  lookaheadMs: number,
): PrefetchItem[] {
  const p = playheadMs;
  const wanted: VideoSegmentInput[] = segments.filter(
    (s) => s.timelineStartMs - lookaheadMs <= p && p < s.timelineEndMs,
  );
  for (let i = 0; i + 1 < segments.length; i++) {
    const a = segments[i] as VideoSegmentInput;
    const b = segments[i + 1] as VideoSegmentInput;
    const d = effectiveTransitionMs(a.transitionOut);
    if (d > 0 && p + lookaheadMs >= a.timelineEndMs - d && p < a.timelineEndMs) wanted.push(a, b);
  }
  const byId = assetIndexOf(library);
  const seen = new Set<string>();
  const items: PrefetchItem[] = [];
  for (const segment of wanted) {
    if (seen.has(segment.clipId)) continue;
    seen.add(segment.clipId);
    const asset = byId.get(segment.assetId);
    if (!asset || !isPreviewable(asset)) continue;
    items.push({
      segment,
      timeMs: Math.max(p, segment.timelineStartMs),
      kind: asset.kind === "video" ? "video" : "image",
      asset,
    });
  }
  return items;
}

export function prefetchAround(request: PrefetchRequest): void {
  const context = { resolveSrc: request.resolveSrc, extractFrame: request.extractFrame };
  for (const item of prefetchItems(request.playheadMs, request.segments, request.library, request.lookaheadMs)) {
    if (item.kind === "image") {
      request.imageCache
        .load({
          assetId: item.asset.id,
          path: item.asset.path,
          resolveSrc: request.resolveSrc,
          fingerprint: item.asset.fingerprint,
        })
        .catch(() => undefined);
    } else {
      request.videoCache.prefetchFrame(frameRequestFor(item.asset, item.segment, item.timeMs, context));
    }
  }
}
