// Merging newly scanned entries into a project's library without duplicates.
import type { MediaAsset, Project } from "../project/types";

const isSong = (asset: MediaAsset) => asset.kind === "song";
const isVisual = (asset: MediaAsset) => asset.kind !== "song";

/** The tags of a group member with the same fingerprint, else the same path, else the entry's own. */
export function carryOverTags(entry: MediaAsset, group: readonly MediaAsset[]): MediaAsset {
  const twin =
    group.find((member) => member.fingerprint === entry.fingerprint) ??
    group.find((member) => member.path === entry.path);
  if (twin === undefined) return entry;
  return twin.tags === undefined ? entry : { ...entry, tags: [...twin.tags] };
}

// An entry is appended only when no member shares its fingerprint or path, so
// it has no twin to take tags from (carryOverTags would return it as it is).
function appendToGroup(existing: readonly MediaAsset[], entries: readonly MediaAsset[]): MediaAsset[] {
  const group = [...existing];
  const fingerprints = new Set(group.map((member) => member.fingerprint));
  const paths = new Set(group.map((member) => member.path));
  for (const entry of entries) {
    if (fingerprints.has(entry.fingerprint) || paths.has(entry.path)) continue;
    group.push(entry);
    fingerprints.add(entry.fingerprint);
    paths.add(entry.path);
  }
  return group;
}

/** Non-songs first as they were, then the songs with the new ones appended. */
export function appendSongAssets(library: readonly MediaAsset[], entries: readonly MediaAsset[]): MediaAsset[] {
  return [...library.filter(isVisual), ...appendToGroup(library.filter(isSong), entries)];
}

/** Songs first as they were, then the images and videos with the new ones appended. */
export function appendVisualAssets(library: readonly MediaAsset[], entries: readonly MediaAsset[]): MediaAsset[] {
  return [...library.filter(isSong), ...appendToGroup(library.filter(isVisual), entries)];
}

export function addScannedSongs(
  project: Project,
  root: string | null | undefined,
  entries: readonly MediaAsset[],
): Project {
  const mediaRoots = root == null ? project.mediaRoots : { ...project.mediaRoots, songsDir: root };
  return { ...project, mediaRoots, library: appendSongAssets(project.library, entries) };
}

export function addScannedVisuals(
  project: Project,
  root: string | null | undefined,
  entries: readonly MediaAsset[],
): Project {
  const mediaRoots = root == null ? project.mediaRoots : { ...project.mediaRoots, imagesDir: root };
  return { ...project, mediaRoots, library: appendVisualAssets(project.library, entries) };
}
