// Derived notions of the two tracks: which assets get clips, what kind of
// clip each is, transitions, placement and track lengths.
import type {
  ImageClip,
  ImageTransitionOut,
  MediaAsset,
  SongClip,
  SongTransitionOut,
  TimelineClip,
} from "../project/types";

export const LayoutDefaults = Object.freeze({
  imageTransition: Object.freeze({ type: "dissolve" as const, durationMs: 500 }),
  songTransition: Object.freeze({ type: "fade" as const, durationMs: 1000 }),
});

/** The length of a photo, and of a video whose length was never probed. */
export const NATURAL_PHOTO_DURATION_MS = 6000;
export { DEFAULT_PHOTO_DURATION_MS } from "../project/schema";
/** Fade-out given to the last song when the music is cut short and it has none. */
export const TRIMMED_SONG_FADE_OUT_MS = 2000;

export const CUT_IMAGE_TRANSITION: Readonly<ImageTransitionOut> = Object.freeze({ type: "cut", durationMs: 0 });
export const CUT_SONG_TRANSITION: Readonly<SongTransitionOut> = Object.freeze({ type: "cut", durationMs: 0 });

export type Library = ReadonlyArray<MediaAsset>;

// Libraries are never changed in place (every change makes a new array), so
// an index per array stays valid for as long as the array lives.
const assetIndexes = new WeakMap<Library, Map<string, MediaAsset>>();

/** The assets of a library by id; the first of equal ids wins. */
export function assetIndexOf(library: Library): ReadonlyMap<string, MediaAsset> {
  let index = assetIndexes.get(library);
  if (!index) {
    index = new Map();
    for (const asset of library) if (!index.has(asset.id)) index.set(asset.id, asset);
    assetIndexes.set(library, index);
  }
  return index;
}

export function findAsset(library: Library | undefined, assetId: string): MediaAsset | undefined {
  return library ? assetIndexOf(library).get(assetId) : undefined;
}

export function isUsableImageAsset(asset: MediaAsset): boolean {
  return asset.kind === "image" && asset.status === "ready";
}

export function isUsableVideoAsset(asset: MediaAsset): boolean {
  return asset.kind === "video" && asset.status === "ready" && (asset.probe?.durationMs ?? 0) > 0;
}

export function isUsableVisualAsset(asset: MediaAsset): boolean {
  return isUsableImageAsset(asset) || isUsableVideoAsset(asset);
}

export function isUsableSongAsset(asset: MediaAsset): boolean {
  return asset.kind === "song" && asset.status === "ready" && (asset.probe?.durationMs ?? 0) > 0;
}

export function isVideoClip(clip: Pick<ImageClip, "assetId">, library: Library | undefined): boolean {
  return findAsset(library, clip.assetId)?.kind === "video";
}

export function hasVideoSoundtrack(asset: MediaAsset | undefined): boolean {
  if (asset?.kind !== "video") return false;
  const probe = asset.probe;
  return probe?.hasAudioStream === true || (probe?.channels ?? 0) > 0 || (probe?.sampleRate ?? 0) > 0;
}

export function isPauseClip(clip: Pick<ImageClip, "pauseMusic">): boolean {
  return clip.pauseMusic === true;
}

export function hasCustomDuration(clip: Pick<ImageClip, "usesCustomDuration">): boolean {
  return clip.usesCustomDuration === true;
}

export function isCustomTrimmed(clip: ImageClip, asset: MediaAsset | undefined): boolean {
  if (clip.usesCustomTrim === true) return true;
  return asset?.kind === "video" && (clip.sourceStartMs ?? 0) > 0;
}

export function isProtectedDuration(clip: ImageClip, library: Library | undefined): boolean {
  const asset = findAsset(library, clip.assetId);
  if (asset?.kind === "video") return isCustomTrimmed(clip, asset);
  return hasCustomDuration(clip);
}

export function effectiveTransitionMs(transition: { type: string; durationMs: number } | undefined): number {
  if (!transition || transition.type === "cut" || transition.durationMs === 0) return 0;
  return transition.durationMs;
}

/**
 * How far the clip after `clip` reaches back into it. Never more than the
 * clip's own length, so a clip shorter than its transition cannot make the
 * next one start before it; the last clip overlaps nothing.
 */
export function overlapMs(clip: Pick<ImageClip, "durationMs" | "transitionOut">, isLast: boolean): number {
  if (isLast) return 0;
  return Math.min(effectiveTransitionMs(clip.transitionOut), Math.max(0, clip.durationMs));
}

export function naturalClipDurationMs(asset: MediaAsset | undefined): number {
  if (asset?.kind === "video") {
    const probed = asset.probe?.durationMs;
    return probed !== undefined && probed > 0 ? probed : NATURAL_PHOTO_DURATION_MS;
  }
  return NATURAL_PHOTO_DURATION_MS;
}

export function defaultClipDurationMs(asset: MediaAsset | undefined, defaultPhotoDurationMs: number): number {
  return asset?.kind === "video" ? naturalClipDurationMs(asset) : defaultPhotoDurationMs;
}

export interface PlacedClip<C> {
  clip: C;
  timelineStartMs: number;
  timelineEndMs: number;
}

/** Visual placement: each clip starts where the previous ends less its outgoing overlap. */
export function placeClips<C extends ImageClip>(clips: ReadonlyArray<C>): PlacedClip<C>[] {
  const placed: PlacedClip<C>[] = [];
  let start = 0;
  clips.forEach((clip, index) => {
    const duration = Math.max(0, clip.durationMs);
    const end = start + duration;
    placed.push({ clip, timelineStartMs: start, timelineEndMs: end });
    start = end - overlapMs(clip, index === clips.length - 1);
  });
  return placed;
}

/** Music placement: songs end to end from 0. */
export function placeSongs<C extends SongClip>(songs: ReadonlyArray<C>): PlacedClip<C>[] {
  let start = 0;
  return songs.map((clip) => {
    const end = start + Math.max(0, clip.durationMs);
    const placed = { clip, timelineStartMs: start, timelineEndMs: end };
    start = end;
    return placed;
  });
}

export function songTrackLengthMs(songs: ReadonlyArray<SongClip>): number {
  return songs.reduce((sum, song) => sum + Math.max(0, song.durationMs), 0);
}

export function effectiveTrackLengthMs(clips: ReadonlyArray<ImageClip>): number {
  return clips.reduce(
    (sum, clip, index) => sum + Math.max(0, clip.durationMs) - overlapMs(clip, index === clips.length - 1),
    0,
  );
}

/** The music that the visual track plays: every clip's visible length, pause clips left out. */
export function musicSpanMs(clips: ReadonlyArray<ImageClip>): number {
  return clips.reduce((sum, clip, index) => {
    if (isPauseClip(clip)) return sum;
    return sum + Math.max(0, clip.durationMs) - overlapMs(clip, index === clips.length - 1);
  }, 0);
}

export function sourceDurationMs(library: Library | undefined, assetId: string): number | null {
  return findAsset(library, assetId)?.probe?.durationMs ?? null;
}

export type TrackKind = "song" | "image";

export function canTrimStart(clip: TimelineClip, track: TrackKind, library: Library | undefined): boolean {
  if (track === "song") return true;
  return isVideoClip(clip, library);
}
