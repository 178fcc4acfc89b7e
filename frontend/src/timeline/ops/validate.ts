import type { AudioParams, TimelineClip } from "../../project/types";
import { effectiveTransitionMs } from "../model";

type Transition = { type: string; durationMs: number };

export function validateClipDuration(clip: Pick<TimelineClip, "transitionOut">, durationMs: number): string | null {
  if (!Number.isFinite(durationMs)) return "Duration must be a finite number";
  if (durationMs < 0) return "Duration must be non-negative";
  const x = effectiveTransitionMs(clip.transitionOut);
  if (durationMs < x) return `Duration must be at least ${Math.round(x)}ms for the clip transition`;
  return null;
}

export function validateTransitionChange(
  clip: Pick<TimelineClip, "durationMs">,
  next: Pick<TimelineClip, "durationMs"> | undefined,
  transition: Transition,
): string | null {
  const x = effectiveTransitionMs(transition);
  if (x === 0) return null;
  if (!next) return "Transition cannot be set on the last clip in a track";
  if (clip.durationMs < x) {
    return `Transition duration ${Math.round(x)}ms exceeds clip duration ${Math.round(clip.durationMs)}ms`;
  }
  if (next.durationMs < x) {
    return `Transition duration ${Math.round(x)}ms exceeds next clip duration ${Math.round(next.durationMs)}ms`;
  }
  return null;
}

export function validateSongGain(gain: number): string | null {
  if (!Number.isFinite(gain)) return "Song gain must be a finite number";
  if (gain < 0 || gain > 1) return "Song gain must be between 0 and 1";
  return null;
}

export function validateAudioFade(song: Pick<TimelineClip, "durationMs">, params: AudioParams): string | null {
  const { fadeInMs, fadeOutMs } = params;
  if (!(fadeInMs >= 0) || !(fadeOutMs >= 0)) return "Audio fade durations must be non-negative";
  if (fadeInMs > song.durationMs) return "Fade-in duration cannot exceed clip duration";
  if (fadeOutMs > song.durationMs) return "Fade-out duration cannot exceed clip duration";
  if (params.gain !== undefined) return validateSongGain(params.gain);
  return null;
}

export function validateReorderIndex(trackLength: number, index: number): string | null {
  if (!Number.isInteger(index)) return "Reorder index must be an integer";
  if (index < 0 || index >= trackLength) return "Reorder index is out of range";
  return null;
}
