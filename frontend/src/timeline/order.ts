import type { ImageClip, MediaAsset, TimelineClip } from "../project/types";
import { compareFileNames, fileNameOf } from "../utils/paths";
import type { ImageSortKey, SortDirection } from "./ops/types";

export type AssetsById = ReadonlyMap<string, MediaAsset>;

export function assetsById(library: ReadonlyArray<MediaAsset>): Map<string, MediaAsset> {
  const map = new Map<string, MediaAsset>();
  for (const asset of library) if (!map.has(asset.id)) map.set(asset.id, asset);
  return map;
}

export function clipLabel(clip: Pick<TimelineClip, "assetId">, assets: AssetsById): string {
  const asset = assets.get(clip.assetId);
  return asset ? fileNameOf(asset.path) : clip.assetId;
}

export function firstTag(clip: Pick<TimelineClip, "assetId">, assets: AssetsById): string | null {
  const tags = assets.get(clip.assetId)?.tags;
  if (!tags || tags.length === 0) return null;
  return [...tags].sort(compareFileNames)[0] ?? null;
}

export function orderImageClips(
  clips: ReadonlyArray<ImageClip>,
  library: ReadonlyArray<MediaAsset>,
  sortBy: ImageSortKey,
  direction: SortDirection,
): ImageClip[] {
  const assets = assetsById(library);
  const keyed = clips.map((clip, position) => ({
    clip,
    position,
    label: clipLabel(clip, assets),
    tag: firstTag(clip, assets),
  }));
  keyed.sort((a, b) => {
    if (sortBy === "tag") {
      if (a.tag !== null && b.tag === null) return -1;
      if (a.tag === null && b.tag !== null) return 1;
      if (a.tag !== null && b.tag !== null) {
        const byTag = compareFileNames(a.tag, b.tag);
        if (byTag !== 0) return byTag;
      }
    }
    return compareFileNames(a.label, b.label) || a.position - b.position;
  });
  const ordered = keyed.map((entry) => entry.clip);
  return direction === "desc" ? ordered.reverse() : ordered;
}
