import { bench, describe } from "vitest";
import { deepFreeze } from "../../test/freeze";
import { at } from "../../utils/at";
import { largeProject } from "../../test/largeProject";
import { sequentialIds } from "../../test/fixtures";
import { applyTimelineOpChecked } from "./apply";
import type { TimelineOp, TimelineOpContext } from "./types";

const project = deepFreeze(largeProject(2000, 40));
const { timeline, library } = project;
const middle = at(timeline.imageClips, 1000);
const videoIds = new Set(library.filter((asset) => asset.kind === "video").map((asset) => asset.id));
const video = at(
  timeline.imageClips.filter((clip) => videoIds.has(clip.assetId)),
  100,
);
const song = at(timeline.songClips, 20);
const context: TimelineOpContext = {
  visualLayoutMode: "match_audio",
  library,
  defaultPhotoDurationMs: 6000,
  newId: sequentialIds("b"),
};
const fixed: TimelineOpContext = { ...context, visualLayoutMode: "fixed_duration" };

const ops: [string, TimelineOp, TimelineOpContext][] = [
  ["set_clip_duration", { type: "set_clip_duration", clipId: middle.id, durationMs: middle.durationMs + 100 }, context],
  ["reset_photo_clip_duration", { type: "reset_photo_clip_duration", clipId: middle.id }, fixed],
  ["sort_image_clips", { type: "sort_image_clips", sortBy: "tag", direction: "desc" }, context],
  ["reorder_clip", { type: "reorder_clip", clipId: middle.id, toIndex: 10 }, context],
  ["ripple_delete_clip (stretch)", { type: "ripple_delete_clip", clipId: middle.id }, context],
  ["ripple_delete_clip (trim music)", { type: "ripple_delete_clip", clipId: middle.id, linkAv: false }, context],
  ["split_clip", { type: "split_clip", clipId: middle.id, splitAtMs: Math.floor(middle.durationMs / 2) }, fixed],
  ["trim_song", { type: "trim_song", clipId: song.id, durationMs: 1000 }, context],
  [
    "trim_clip_start",
    { type: "trim_clip_start", clipId: video.id, sourceStartMs: 100, durationMs: video.durationMs - 100 },
    context,
  ],
  [
    "set_transition",
    { type: "set_transition", clipId: middle.id, transitionOut: { type: "wipe", durationMs: 200 } },
    context,
  ],
  ["set_transform", { type: "set_transform", clipId: middle.id, transform: { mode: "static" } }, context],
  ["set_animation_mode", { type: "set_animation_mode", clipId: middle.id, mode: "static" }, context],
  [
    "set_audio_fade",
    { type: "set_audio_fade", clipId: song.id, audioParams: { fadeInMs: 100, fadeOutMs: 100 } },
    context,
  ],
  ["set_song_gain", { type: "set_song_gain", clipId: song.id, gain: 0.5 }, context],
  ["set_clip_volume", { type: "set_clip_volume", clipId: video.id, volume: 0.5 }, context],
  ["set_clip_pause_music", { type: "set_clip_pause_music", clipId: video.id, pauseMusic: true }, context],
  [
    "apply_visual_clip_behavior",
    {
      type: "apply_visual_clip_behavior",
      clipId: middle.id,
      durationMs: middle.durationMs,
      transform: { mode: "static" },
      transitionOut: { type: "dissolve", durationMs: 300 },
    },
    context,
  ],
];

// Each case is meant to be accepted; a refusal would measure only the checks.
for (const [name, op, ctx] of ops) {
  const result = applyTimelineOpChecked(timeline, op, ctx);
  if (!result.ok) throw new Error(`${name} refused: ${result.reason}`);
}

describe("edit operations, 2000 visual clips", () => {
  for (const [name, op, ctx] of ops) {
    bench(name, () => {
      applyTimelineOpChecked(timeline, op, ctx);
    });
  }
});
