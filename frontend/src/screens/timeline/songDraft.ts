import type { AudioParams, MediaAsset, SongClip, SongTransitionOut } from "../../project/types";
import type { TimelineOp } from "../../timeline";

export interface SongDraft {
  durationMs: number;
  transitionOut: SongTransitionOut;
  audioParams: AudioParams;
}

export function initialSongDraft(clip: SongClip): SongDraft {
  return {
    durationMs: clip.durationMs,
    transitionOut: clip.transitionOut ?? { type: "cut", durationMs: 0 },
    audioParams: clip.audioParams ?? { fadeInMs: 0, fadeOutMs: 0 },
  };
}

/** The longest the duration field accepts: the song's probed length, else the clip's own. */
export function songDurationMax(clip: SongClip, asset: MediaAsset | undefined): number {
  const probed = asset?.probe?.durationMs;
  return probed !== undefined && probed !== null && probed > 0 ? probed : clip.durationMs;
}

/** Choosing "Cut" drops the fade; choosing "Fade" keeps its length, or starts at a second. */
export function withSongTransitionType(draft: SongDraft, type: SongTransitionOut["type"]): SongDraft {
  if (type === "cut") return { ...draft, transitionOut: { type: "cut", durationMs: 0 } };
  const durationMs = draft.transitionOut.durationMs === 0 ? 1000 : draft.transitionOut.durationMs;
  return { ...draft, transitionOut: { type: "fade", durationMs } };
}

/** What Save sends, in order: the length (capped at the song's probed length), the transition, the fades. */
export function songSaveOperations(clip: SongClip, asset: MediaAsset | undefined, draft: SongDraft): TimelineOp[] {
  const probed = asset?.probe?.durationMs;
  const cap = probed !== undefined && probed !== null ? probed : draft.durationMs;
  return [
    { type: "trim_song", clipId: clip.id, durationMs: Math.min(draft.durationMs, cap) },
    { type: "set_transition", clipId: clip.id, transitionOut: draft.transitionOut },
    { type: "set_audio_fade", clipId: clip.id, audioParams: draft.audioParams },
  ];
}
