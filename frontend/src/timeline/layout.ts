// Automatic layout of the two tracks from the library.
import { randomId } from "../project/ids";
import type { IdGenerator, ImageClip, ImageTransitionOut, MediaAsset, Project, SongClip } from "../project/types";
import { at, last } from "../utils/at";
import { compareFileNames, fileNameOf } from "../utils/paths";
import {
  CUT_IMAGE_TRANSITION,
  CUT_SONG_TRANSITION,
  DEFAULT_PHOTO_DURATION_MS,
  defaultClipDurationMs,
  effectiveTransitionMs,
  findAsset,
  isCustomTrimmed,
  isPauseClip,
  isProtectedDuration,
  isUsableSongAsset,
  isUsableVisualAsset,
  LayoutDefaults,
  naturalClipDurationMs,
  songTrackLengthMs,
  type Library,
} from "./model";

/** n whole parts of `total`, the first (total mod n) one larger. */
export function splitEvenly(total: number, n: number): number[] {
  if (n <= 0) return [];
  const base = Math.floor(total / n);
  const extra = total - base * n;
  return Array.from({ length: n }, (_, i) => (i < extra ? base + 1 : base));
}

function stableSortBy<T>(items: ReadonlyArray<T>, compare: (a: T, b: T) => number): T[] {
  return items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => compare(a.item, b.item) || a.index - b.index)
    .map((entry) => entry.item);
}

function byLocaleFileName(assets: ReadonlyArray<MediaAsset>): MediaAsset[] {
  return stableSortBy(assets, (a, b) => compareFileNames(fileNameOf(a.path), fileNameOf(b.path)));
}

function compareCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function byCodeUnitFileName(assets: ReadonlyArray<MediaAsset>): MediaAsset[] {
  return stableSortBy(assets, (a, b) =>
    compareCodeUnits(fileNameOf(a.path).toLowerCase(), fileNameOf(b.path).toLowerCase()),
  );
}

function probedDurationMs(asset: MediaAsset): number {
  return asset.probe?.durationMs ?? 0;
}

function songClipFor(asset: MediaAsset, newId: IdGenerator, isLast: boolean): SongClip {
  return {
    id: newId(),
    assetId: asset.id,
    durationMs: probedDurationMs(asset),
    transitionOut: isLast ? { ...CUT_SONG_TRANSITION } : { ...LayoutDefaults.songTransition },
  };
}

function photoDurationOf(project: Project): number {
  return project.timelineSettings?.defaultPhotoDurationMs ?? DEFAULT_PHOTO_DURATION_MS;
}

/**
 * Visual clips for the given assets. In `match_audio` the music's length T is
 * spread so that the track lasts exactly T; when T is too short for the
 * default dissolves, the dissolves shrink to the share of each clip so that no
 * clip is shorter than its own transition.
 */
export function layoutVisualClips(
  assets: ReadonlyArray<MediaAsset>,
  project: Project,
  musicTotalMs: number,
  newId: IdGenerator,
): ImageClip[] {
  const n = assets.length;
  const mode = project.timelineSettings?.visualLayoutMode ?? "match_audio";
  const fitted = mode === "match_audio" && musicTotalMs > 0;
  let transitionMs: number = LayoutDefaults.imageTransition.durationMs;
  let durations: number[];
  if (!fitted) {
    durations = assets.map((asset) => defaultClipDurationMs(asset, photoDurationOf(project)));
  } else if (n === 1) {
    durations = [musicTotalMs];
  } else {
    transitionMs = Math.min(transitionMs, Math.floor(musicTotalMs / n));
    durations = splitEvenly(musicTotalMs + (n - 1) * transitionMs, n);
  }
  return assets.map((asset, index) => {
    const transitionOut: ImageTransitionOut =
      index === n - 1
        ? { ...CUT_IMAGE_TRANSITION }
        : { type: LayoutDefaults.imageTransition.type, durationMs: transitionMs };
    return { id: newId(), assetId: asset.id, durationMs: at(durations, index), transitionOut };
  });
}

export function buildInitialTimeline(project: Project, newId: IdGenerator = randomId): Project {
  const songs = byLocaleFileName(project.library.filter(isUsableSongAsset));
  const visuals = byLocaleFileName(project.library.filter(isUsableVisualAsset));
  if (songs.length === 0 && visuals.length === 0) return project;
  const songClips = songs.map((asset, index) => songClipFor(asset, newId, index === songs.length - 1));
  const musicTotal = songs.reduce((sum, asset) => sum + probedDurationMs(asset), 0);
  const imageClips = layoutVisualClips(visuals, project, musicTotal, newId);
  return { ...project, timeline: { ...project.timeline, songClips, imageClips } };
}

function assetsNamed(
  library: Library,
  ids: ReadonlyArray<string>,
  usable: (asset: MediaAsset) => boolean,
): MediaAsset[] {
  const wanted = new Set(ids);
  return byCodeUnitFileName(library.filter((asset) => wanted.has(asset.id) && usable(asset)));
}

export function appendImportedClips(
  project: Project,
  newSongIds: ReadonlyArray<string>,
  newVisualIds: ReadonlyArray<string>,
  newId: IdGenerator = randomId,
): Project {
  const { timeline, library } = project;
  if (timeline.songClips.length === 0 && timeline.imageClips.length === 0) {
    return buildInitialTimeline(project, newId);
  }
  const mode = project.timelineSettings?.visualLayoutMode ?? "match_audio";

  const newSongs = assetsNamed(library, newSongIds, isUsableSongAsset);
  let songClips = [...timeline.songClips];
  if (newSongs.length > 0 && songClips.length > 0) {
    songClips[songClips.length - 1] = { ...last(songClips), transitionOut: { ...LayoutDefaults.songTransition } };
  }
  songClips = songClips.concat(newSongs.map((asset, i) => songClipFor(asset, newId, i === newSongs.length - 1)));
  if (songClips.length > 0) {
    songClips[songClips.length - 1] = { ...last(songClips), transitionOut: { ...CUT_SONG_TRANSITION } };
  }

  const newVisuals = assetsNamed(library, newVisualIds, isUsableVisualAsset);
  let imageClips = [...timeline.imageClips];
  if (newVisuals.length > 0 && imageClips.length > 0) {
    const final = last(imageClips);
    if (!isPauseClip(final)) {
      imageClips[imageClips.length - 1] = { ...final, transitionOut: { ...LayoutDefaults.imageTransition } };
    }
  }
  imageClips = imageClips.concat(
    newVisuals.map((asset, i): ImageClip => ({
      id: newId(),
      assetId: asset.id,
      durationMs:
        mode === "fixed_duration"
          ? defaultClipDurationMs(asset, photoDurationOf(project))
          : naturalClipDurationMs(asset),
      transitionOut: i === newVisuals.length - 1 ? { ...CUT_IMAGE_TRANSITION } : { ...LayoutDefaults.imageTransition },
    })),
  );

  if (mode === "match_audio") {
    // The songs as they stand on the track: a trimmed or removed song no
    // longer plays, so its file length must not stretch the pictures.
    const total = songTrackLengthMs(songClips);
    if (total > 0) imageClips = refitImageClips(imageClips, total);
  }
  return { ...project, timeline: { ...timeline, songClips, imageClips } };
}

function transitionsBeforeLast(clips: ReadonlyArray<ImageClip>): number {
  let sum = 0;
  for (const clip of clips.slice(0, -1)) sum += effectiveTransitionMs(clip.transitionOut);
  return sum;
}

/**
 * Spreads `targetMs` of visible length over the clips that are not pause
 * clips. With a library, clips whose length the user chose keep it.
 */
export function refitImageClips(clips: ReadonlyArray<ImageClip>, targetMs: number, library?: Library): ImageClip[] {
  const x = transitionsBeforeLast(clips);
  if (!library) {
    const free = clips.filter((clip) => !isPauseClip(clip)).length;
    if (free === 0) return [...clips];
    // A lone free clip still overlaps the pause clips beside it, so it too
    // takes the transitions back.
    const parts = splitEvenly(targetMs + x, free);
    let next = 0;
    return clips.map((clip) => (isPauseClip(clip) ? clip : withDuration(clip, at(parts, next++))));
  }
  let protectedMs = 0;
  let free = 0;
  for (const clip of clips) {
    if (isPauseClip(clip)) continue;
    if (isProtectedDuration(clip, library)) protectedMs += clip.durationMs;
    else free += 1;
  }
  if (free === 0) return [...clips];
  const g = Math.max(0, targetMs + x - protectedMs);
  const floor = g > 0 || protectedMs > 0 ? 1 : 0;
  const parts = splitEvenly(g, free).map((part) => Math.max(floor, part));
  let next = 0;
  return clips.map((clip) =>
    isPauseClip(clip) || isProtectedDuration(clip, library) ? clip : withDuration(clip, at(parts, next++)),
  );
}

function withDuration(clip: ImageClip, durationMs: number): ImageClip {
  return clip.durationMs === durationMs ? clip : { ...clip, durationMs };
}

function resetVisualDurations(project: Project): ImageClip[] {
  const library = project.library;
  return project.timeline.imageClips.map((clip) => {
    if (isPauseClip(clip)) return clip;
    const asset = findAsset(library, clip.assetId);
    if (!asset) return clip;
    if (asset.kind === "video")
      return isCustomTrimmed(clip, asset) ? clip : withDuration(clip, naturalClipDurationMs(asset));
    return clip.usesCustomDuration === true ? clip : withDuration(clip, photoDurationOf(project));
  });
}

export function resetClipDurations(project: Project): Project {
  return { ...project, timeline: { ...project.timeline, imageClips: resetVisualDurations(project) } };
}

export function relayoutTimeline(project: Project): Project {
  const mode = project.timelineSettings?.visualLayoutMode ?? "match_audio";
  if (mode === "fixed_duration") return resetClipDurations(project);
  const total = songTrackLengthMs(project.timeline.songClips);
  if (total <= 0) return project;
  const imageClips = refitImageClips(project.timeline.imageClips, total, project.library);
  return { ...project, timeline: { ...project.timeline, imageClips } };
}
