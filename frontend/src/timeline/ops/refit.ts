import type { ImageClip, Timeline } from "../../project/types";
import { refitImageClips } from "../layout";
import { effectiveTransitionMs, isPauseClip, songTrackLengthMs, type Library } from "../model";
import { at } from "../../utils/at";
import type { TimelineOpContext } from "./types";

/** Brings the values' sum to `goal` one unit at a time, never below 0. */
export function distributeRemainder(values: ReadonlyArray<number>, goal: number): number[] {
  const result = [...values];
  const n = result.length;
  if (n === 0) return result;
  let diff = goal - result.reduce((a, b) => a + b, 0);
  const step = diff > 0 ? 1 : -1;
  const maxVisits = n * Math.abs(diff) + 1;
  let visits = 0;
  let i = 0;
  while (diff !== 0 && visits <= maxVisits) {
    const value = at(result, i);
    if (value + step >= 0) {
      result[i] = value + step;
      diff -= step;
    }
    visits += 1;
    i = (i + 1) % n;
  }
  return result;
}

/** Scales every duration towards `goal`, none below its own transition. */
export function proportionalRefit(clips: ReadonlyArray<ImageClip>, goal: number): ImageClip[] {
  const total = clips.reduce((sum, clip) => sum + clip.durationMs, 0);
  if (total === 0) return [...clips];
  const scaled = clips.map((clip) =>
    Math.max(effectiveTransitionMs(clip.transitionOut), Math.floor((clip.durationMs * goal) / total + 0.5)),
  );
  const durations = distributeRemainder(scaled, goal);
  return clips.map((clip, i) => {
    const durationMs = at(durations, i);
    return clip.durationMs === durationMs ? clip : { ...clip, durationMs };
  });
}

export function refitAfterEdit(clips: ReadonlyArray<ImageClip>, targetMs: number, library?: Library): ImageClip[] {
  if (clips.length === 0) return [];
  if (library) return refitImageClips(clips, targetMs, library);
  if (clips.some(isPauseClip)) return refitImageClips(clips, targetMs);
  let x = 0;
  for (const clip of clips.slice(0, -1)) x += effectiveTransitionMs(clip.transitionOut);
  return proportionalRefit(clips, targetMs + x);
}

export function refitToSongs(timeline: Timeline, context: TimelineOpContext): Timeline {
  if ((context.visualLayoutMode ?? "match_audio") === "fixed_duration") return timeline;
  return {
    ...timeline,
    imageClips: refitImageClips(timeline.imageClips, songTrackLengthMs(timeline.songClips), context.library),
  };
}
