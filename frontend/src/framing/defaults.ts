import type { ImageTransform, MediaAsset } from "../project/types";
import { defaultKeyframe } from "./keyframe";
import { kenBurnsFrom } from "./kenBurns";

/** A slow zoom-in from the contain-fit framing. */
export function defaultPhotoTransform(): ImageTransform {
  return { mode: "kenBurns", kenBurns: kenBurnsFrom(defaultKeyframe, { zoomMotion: "in" }) };
}

export function defaultVideoTransform(): ImageTransform {
  return { mode: "static", static: { ...defaultKeyframe } };
}

export function defaultTransformFor(
  transform: ImageTransform | undefined,
  asset: Pick<MediaAsset, "kind"> | undefined,
): ImageTransform {
  if (transform) return transform;
  return asset?.kind === "video" ? defaultVideoTransform() : defaultPhotoTransform();
}
