// Flattens a timeline into the composition that the preview plays and every
// export job renders.
import { defaultTransformFor } from "../framing/defaults";
import type { ImageClip, ImageTransform, MediaAsset, SongClip, Timeline } from "../project/types";
import {
  effectiveTrackLengthMs,
  findAsset,
  hasVideoSoundtrack,
  isPauseClip,
  overlapMs,
  placeClips,
  songTrackLengthMs,
  type Library,
  type PlacedClip,
} from "../timeline/model";
import type {
  AudioParamsInput,
  AudioSegmentInput,
  CompositionCanvasInput,
  CompositionIrInput,
  ImageTransformInput,
  VideoSegmentInput,
} from "./types";
import { at } from "../utils/at";

/** One stretch of the music map: timeline [visualStart, visualEnd] plays music [songStart, songEnd]. */
export interface MusicSpan {
  visualStartMs: number;
  visualEndMs: number;
  songStartMs: number;
  songEndMs: number;
  gainStart: number;
  gainEnd: number;
}

const roundHalfUp = (value: number) => Math.floor(value + 0.5);
const limit = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function resolvedAudioParams(song: SongClip): Required<AudioParamsInput> {
  const params = song.audioParams;
  const duration = Math.max(0, song.durationMs);
  return {
    fadeInMs: limit(params?.fadeInMs ?? 0, 0, duration),
    fadeOutMs: limit(params?.fadeOutMs ?? 0, 0, duration),
    gain: limit(params?.gain ?? 1, 0, 1),
  };
}

export function pauseRampMs(clipLengthMs: number): number {
  return clipLengthMs < 1000 ? Math.floor(clipLengthMs / 2) : 500;
}

/**
 * Which music plays under which stretch of the visual track when pause clips
 * stop it. A pause clip fades the music out at its start and back in before
 * its visible end; the ramps never exceed half the visible length, so they
 * cannot overlap.
 */
export function musicMap(clips: ReadonlyArray<ImageClip>): MusicSpan[] {
  const spans: MusicSpan[] = [];
  let p = 0;
  placeClips(clips).forEach(({ clip, timelineStartMs: start, timelineEndMs: end }, index) => {
    const length = end - start;
    const t = overlapMs(clip, index === clips.length - 1);
    const visible = length - t;
    const visibleEnd = end - t;
    if (!isPauseClip(clip)) {
      spans.push({
        visualStartMs: start,
        visualEndMs: visibleEnd,
        songStartMs: p,
        songEndMs: p + visible,
        gainStart: 1,
        gainEnd: 1,
      });
      p += visible;
      return;
    }
    const r = Math.min(pauseRampMs(length), Math.floor(visible / 2));
    spans.push({
      visualStartMs: start,
      visualEndMs: start + r,
      songStartMs: p,
      songEndMs: p + r,
      gainStart: 1,
      gainEnd: 0,
    });
    spans.push({
      visualStartMs: start + r,
      visualEndMs: visibleEnd - r,
      songStartMs: p + r,
      songEndMs: p + r,
      gainStart: 0,
      gainEnd: 0,
    });
    spans.push({
      visualStartMs: visibleEnd - r,
      visualEndMs: visibleEnd,
      songStartMs: p + r,
      songEndMs: p + 2 * r,
      gainStart: 0,
      gainEnd: 1,
    });
    p += 2 * r;
  });
  return spans;
}

export interface SongAtMusicTime {
  song: SongClip;
  startMs: number;
}

/** The song playing at music time `t` (songs end to end from 0); past the end, the last song. */
export function songAt(songs: ReadonlyArray<SongClip>, t: number): SongAtMusicTime | undefined {
  let start = 0;
  for (const song of songs) {
    const end = start + Math.max(0, song.durationMs);
    if (end > t) return { song, startMs: start };
    start = end;
  }
  const last = songs[songs.length - 1];
  return last ? { song: last, startMs: start - Math.max(0, last.durationMs) } : undefined;
}

export function songPiecesForSpan(span: MusicSpan, songs: ReadonlyArray<SongClip>): AudioSegmentInput[] {
  const pieces: AudioSegmentInput[] = [];
  if (span.songEndMs <= span.songStartMs) return pieces;
  const lm = span.songEndMs - span.songStartMs;
  const lv = span.visualEndMs - span.visualStartMs;
  const ramp = span.gainStart !== span.gainEnd;
  let s = span.songStartMs;
  while (s < span.songEndMs) {
    const found = songAt(songs, s);
    if (!found) break;
    const { song, startMs: q } = found;
    const songEnd = q + Math.max(0, song.durationMs);
    const e = Math.min(span.songEndMs, songEnd);
    if (e <= s) break;
    const x = (s - span.songStartMs) / lm;
    const y = (e - span.songStartMs) / lm;
    const timelineStartMs = span.visualStartMs + roundHalfUp(x * lv);
    const timelineEndMs = span.visualStartMs + roundHalfUp(y * lv);
    const g0 = span.gainStart + (span.gainEnd - span.gainStart) * x;
    const g1 = span.gainStart + (span.gainEnd - span.gainStart) * y;
    const length = timelineEndMs - timelineStartMs;
    const isRamp = ramp && length > 0;
    const params = resolvedAudioParams(song);
    const piece: AudioSegmentInput = {
      clipId: song.id,
      assetId: song.assetId,
      timelineStartMs,
      timelineEndMs,
      sourceStartMs: (song.sourceStartMs ?? 0) + (s - q),
      audioParams: {
        fadeInMs: isRamp && g0 < g1 ? length : s === q ? params.fadeInMs : 0,
        fadeOutMs: isRamp && g0 > g1 ? length : e === songEnd ? params.fadeOutMs : 0,
        gain: params.gain * Math.max(g0, g1),
      },
      source: "song",
    };
    if (song.transitionOut) piece.transitionOut = { ...song.transitionOut };
    pieces.push(piece);
    s = e;
  }
  return pieces;
}

export function songSegments(clips: ReadonlyArray<ImageClip>, songs: ReadonlyArray<SongClip>): AudioSegmentInput[] {
  if (clips.some(isPauseClip)) return musicMap(clips).flatMap((span) => songPiecesForSpan(span, songs));
  let start = 0;
  return songs.map((song) => {
    const end = start + Math.max(0, song.durationMs);
    const segment: AudioSegmentInput = {
      clipId: song.id,
      assetId: song.assetId,
      timelineStartMs: start,
      timelineEndMs: end,
      sourceStartMs: song.sourceStartMs ?? 0,
      audioParams: resolvedAudioParams(song),
      source: "song",
    };
    if (song.transitionOut) segment.transitionOut = { ...song.transitionOut };
    start = end;
    return segment;
  });
}

function transformInput(transform: ImageTransform): ImageTransformInput {
  return transform as ImageTransformInput;
}

export function videoSegmentsOf(clips: ReadonlyArray<ImageClip>, library: Library = []): VideoSegmentInput[] {
  const full = library.length > 0;
  return placeClips(clips).map(({ clip, timelineStartMs, timelineEndMs }) => {
    const asset = full ? findAsset(library, clip.assetId) : undefined;
    const segment: VideoSegmentInput = {
      clipId: clip.id,
      assetId: clip.assetId,
      timelineStartMs,
      timelineEndMs,
      transform: transformInput(defaultTransformFor(clip.transform, asset)),
    };
    if (clip.transitionOut) segment.transitionOut = { ...clip.transitionOut };
    if (full) {
      const sourceDuration = asset?.probe?.durationMs;
      if (sourceDuration !== undefined) segment.sourceDurationMs = sourceDuration;
      segment.sourceStartMs = clip.sourceStartMs ?? 0;
    }
    return segment;
  });
}

export function videoSoundtrackSegments(clips: ReadonlyArray<ImageClip>, library: Library): AudioSegmentInput[] {
  const placed: PlacedClip<ImageClip>[] = placeClips(clips);
  const segments: AudioSegmentInput[] = [];
  placed.forEach(({ clip, timelineStartMs, timelineEndMs }, index) => {
    const asset: MediaAsset | undefined = findAsset(library, clip.assetId);
    if (!asset || asset.kind !== "video" || !hasVideoSoundtrack(asset) || !(clip.durationMs > 0)) return;
    segments.push({
      clipId: clip.id,
      assetId: clip.assetId,
      timelineStartMs,
      timelineEndMs,
      sourceStartMs: clip.sourceStartMs ?? 0,
      audioParams: {
        fadeInMs: index === 0 ? 0 : overlapMs(at(clips, index - 1), false),
        fadeOutMs: overlapMs(clip, index === clips.length - 1),
        gain: limit(clip.volume ?? 1, 0, 1),
      },
      source: "video",
    });
  });
  return segments;
}

export function compositionTotalMs(timeline: Timeline): number {
  const { imageClips, songClips } = timeline;
  if (imageClips.length === 0) return songTrackLengthMs(songClips);
  if (songClips.length === 0) return effectiveTrackLengthMs(imageClips);
  return Math.max(songTrackLengthMs(songClips), effectiveTrackLengthMs(imageClips));
}

export function buildComposition(
  timeline: Timeline,
  canvas: CompositionCanvasInput,
  library: Library = [],
  masterVolume = 1,
): CompositionIrInput {
  const clips = timeline.imageClips;
  const soundtracks = library.length > 0 ? videoSoundtrackSegments(clips, library) : [];
  const audio = [...songSegments(clips, timeline.songClips), ...soundtracks]
    .map((segment, order) => ({ segment, order }))
    .sort((a, b) => a.segment.timelineStartMs - b.segment.timelineStartMs || a.order - b.order)
    .map((entry) => entry.segment);
  return {
    totalDurationMs: wholeMs(compositionTotalMs(timeline)),
    canvas,
    videoSegments: videoSegmentsOf(clips, library).map(wholeVideoSegment),
    audioSegments: audio.map(wholeAudioSegment),
    masterGain: limit(masterVolume, 0, 1),
  };
}

// The editor keeps whole milliseconds, but a project file may hold fractions
// and the export reader takes only whole numbers: the composition is rounded
// once, at its edge. Rounding keeps the order of positions.
const wholeMs = (value: number) => Math.max(0, Math.round(value));

function wholeTransition<T extends { durationMs: number }>(transition: T | undefined): T | undefined {
  return transition && { ...transition, durationMs: wholeMs(transition.durationMs) };
}

function wholeVideoSegment(segment: VideoSegmentInput): VideoSegmentInput {
  const next: VideoSegmentInput = {
    ...segment,
    timelineStartMs: wholeMs(segment.timelineStartMs),
    timelineEndMs: wholeMs(segment.timelineEndMs),
  };
  if (segment.transitionOut) next.transitionOut = wholeTransition(segment.transitionOut);
  if (segment.sourceDurationMs !== undefined) next.sourceDurationMs = wholeMs(segment.sourceDurationMs);
  if (segment.sourceStartMs !== undefined) next.sourceStartMs = wholeMs(segment.sourceStartMs);
  return next;
}

function wholeAudioSegment(segment: AudioSegmentInput): AudioSegmentInput {
  const next: AudioSegmentInput = {
    ...segment,
    timelineStartMs: wholeMs(segment.timelineStartMs),
    timelineEndMs: wholeMs(segment.timelineEndMs),
    sourceStartMs: wholeMs(segment.sourceStartMs),
    audioParams: {
      ...segment.audioParams,
      fadeInMs: wholeMs(segment.audioParams.fadeInMs),
      fadeOutMs: wholeMs(segment.audioParams.fadeOutMs),
    },
  };
  if (segment.transitionOut) next.transitionOut = wholeTransition(segment.transitionOut);
  return next;
}
