import type {
  AudioParams,
  ImageTransform,
  ImageTransitionOut,
  MediaAsset,
  SongTransitionOut,
  Timeline,
  VisualLayoutMode,
} from "../../project/types";
import type { IdGenerator } from "../../project/types";

/** What an edit reads besides the timeline; the project's media come only through here. */
export interface TimelineOpContext {
  /** "match_audio" when absent. */
  visualLayoutMode?: VisualLayoutMode;
  library?: ReadonlyArray<MediaAsset>;
  defaultPhotoDurationMs?: number;
  /** Ids of clips that an operation creates (a split); random UUIDs when absent. */
  newId?: IdGenerator;
}

export type TimelineOpResult =
  { ok: true; timeline: Timeline; allowSpanMismatch?: boolean } | { ok: false; reason: string };

export type ImageSortKey = "filename" | "tag";
export type SortDirection = "asc" | "desc";

export type TimelineOp =
  | { type: "set_clip_duration"; clipId: string; durationMs: number }
  | { type: "reset_photo_clip_duration"; clipId: string }
  | { type: "sort_image_clips"; sortBy: ImageSortKey; direction: SortDirection }
  | { type: "reorder_clip"; clipId: string; toIndex: number }
  | { type: "ripple_delete_clip"; clipId: string; linkAv?: boolean }
  | { type: "split_clip"; clipId: string; splitAtMs: number }
  | { type: "trim_song"; clipId: string; durationMs: number }
  | { type: "trim_clip_start"; clipId: string; sourceStartMs: number; durationMs: number }
  | { type: "set_transition"; clipId: string; transitionOut: ImageTransitionOut | SongTransitionOut }
  | { type: "set_transform"; clipId: string; transform: ImageTransform }
  | { type: "set_animation_mode"; clipId: string; mode: ImageTransform["mode"] }
  | { type: "set_audio_fade"; clipId: string; audioParams: AudioParams }
  | { type: "set_song_gain"; clipId: string; gain: number }
  | { type: "set_clip_volume"; clipId: string; volume: number }
  | {
      type: "apply_visual_clip_behavior";
      clipId: string;
      durationMs: number;
      transform: ImageTransform;
      transitionOut: ImageTransitionOut;
      volume?: number;
      pauseMusic?: boolean;
    }
  | { type: "set_clip_pause_music"; clipId: string; pauseMusic: boolean };

export type TimelineOpType = TimelineOp["type"];
