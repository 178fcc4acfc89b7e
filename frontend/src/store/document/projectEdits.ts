// Pure helpers behind the store's project edits.
import type { MediaAsset, Project } from "../../project/types";

/** The longest tag the project file accepts. */
export const MAX_TAG_LENGTH = 64;

/** Trimmed, non-empty, first of each case-insensitive twin in its own case. */
export function normalizeTags(tags: ReadonlyArray<string>): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of tags) {
    const tag = raw.trim();
    if (tag === "") continue;
    const key = tag.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(tag);
  }
  return out;
}

export function tagTooLongReason(tags: ReadonlyArray<string>): string | null {
  const long = tags.find((tag) => tag.length > MAX_TAG_LENGTH);
  if (long === undefined) return null;
  const shown = long.length > 24 ? `${long.slice(0, 24)}…` : long;
  return `Tags can be at most ${MAX_TAG_LENGTH} characters long ("${shown}" has ${long.length}).`;
}

export function sameTags(a: ReadonlyArray<string> | undefined, b: ReadonlyArray<string>): boolean {
  const left = a ?? [];
  return left.length === b.length && left.every((tag, i) => tag === b[i]);
}

/** Asset ids that a clip of either track uses. */
export function referencedAssetIds(project: Project): Set<string> {
  const ids = new Set<string>();
  for (const clip of project.timeline.songClips) ids.add(clip.assetId);
  for (const clip of project.timeline.imageClips) ids.add(clip.assetId);
  return ids;
}

/** The project without the library entries that no clip uses. */
export function pruneUnreferencedAssets(project: Project): Project {
  const used = referencedAssetIds(project);
  const library = project.library.filter((asset) => used.has(asset.id));
  return library.length === project.library.length ? project : { ...project, library };
}

export function findClipAssetId(project: Project, clipId: string): string | null {
  const clip =
    project.timeline.songClips.find((c) => c.id === clipId) ?? project.timeline.imageClips.find((c) => c.id === clipId);
  return clip ? clip.assetId : null;
}

/**
 * Puts the probe outcome of `probed` onto the entries of `library` that the
 * probe covered, keeping whatever else changed on them meanwhile (tags).
 */
export function overlayProbeResults(
  library: ReadonlyArray<MediaAsset>,
  before: ReadonlyArray<MediaAsset>,
  probed: ReadonlyArray<MediaAsset>,
): MediaAsset[] {
  const beforeById = new Map(before.map((a) => [a.id, a]));
  const changed = new Map<string, MediaAsset>();
  for (const asset of probed) {
    if (beforeById.get(asset.id) !== asset) changed.set(asset.id, asset);
  }
  return library.map((asset) => {
    const result = changed.get(asset.id);
    if (!result || result.path !== asset.path) return asset;
    if (asset === beforeById.get(asset.id)) return result;
    const next: MediaAsset = { ...asset, status: result.status };
    if (result.probe === undefined) delete next.probe;
    else next.probe = result.probe;
    return next;
  });
}
