import type { SongClip } from "../project/types";
import { last } from "../utils/at";
import { TRIMMED_SONG_FADE_OUT_MS } from "./model";

export type TrimSongsResult = { ok: true; songClips: SongClip[] } | { ok: false; reason: string };

function limit(value: number, max: number): number {
  return Math.min(Math.max(value, 0), max);
}

/** The song cut to `durationMs`, fading out at its new end. */
export function trimmedSongEnd(song: SongClip, durationMs: number): SongClip {
  const params = song.audioParams;
  const fadeOut = params && params.fadeOutMs > 0 ? params.fadeOutMs : TRIMMED_SONG_FADE_OUT_MS;
  const audioParams: NonNullable<SongClip["audioParams"]> = {
    fadeInMs: limit(params?.fadeInMs ?? 0, durationMs),
    fadeOutMs: limit(fadeOut, durationMs),
  };
  if (params?.gain !== undefined) audioParams.gain = params.gain;
  return { ...song, durationMs, audioParams };
}

/** Cuts the music track so that it ends with the visual span; never lengthens it. */
export function trimSongsToSpan(songs: ReadonlyArray<SongClip>, spanMs: number): TrimSongsResult {
  if (spanMs <= 0) return { ok: false, reason: "Cannot trim audio to an empty image span" };
  if (songs.length === 0) return { ok: true, songClips: [] };
  const kept: SongClip[] = [];
  let start = 0;
  for (const song of songs) {
    if (start >= spanMs) break;
    const end = start + song.durationMs;
    if (end > spanMs) {
      kept.push(trimmedSongEnd(song, spanMs - start));
      return { ok: true, songClips: kept };
    }
    kept.push(song);
    start = end;
  }
  // A positive span keeps at least the first song.
  const final = last(kept);
  kept[kept.length - 1] = trimmedSongEnd(final, final.durationMs);
  return { ok: true, songClips: kept };
}

export function validateSourceRange(startMs: number, durationMs: number, sourceMs: number | null): string | null {
  if (!Number.isFinite(startMs) || startMs < 0) return "Source start must be a non-negative number";
  if (!Number.isFinite(durationMs) || durationMs < 0) return "Duration must be a non-negative number";
  if (sourceMs === null) return null;
  if (startMs + durationMs > sourceMs) return "Trim exceeds the source media duration";
  return null;
}
