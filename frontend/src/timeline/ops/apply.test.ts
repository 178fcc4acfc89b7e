// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ImageClip, MediaAsset, Timeline } from "../../project/types";
import { deepFreeze } from "../../test/freeze";
import {
  cut,
  dissolve,
  fade,
  image,
  photoAsset,
  sequentialIds,
  song,
  songAsset,
  timelineOf,
  videoAsset,
} from "../../test/fixtures";
import { effectiveTrackLengthMs, songTrackLengthMs } from "../model";
import { applyTimelineOpChecked, dispatchTimelineOp } from "./apply";
import { distributeRemainder, proportionalRefit } from "./refit";
import type { TimelineOp, TimelineOpContext } from "./types";
import { at } from "../../utils/at";

const library: MediaAsset[] = deepFreeze([
  photoAsset("a-p1", "/m/c.jpg"),
  photoAsset("a-p2", "/m/a.jpg"),
  photoAsset("a-p3", "/m/b.jpg"),
  videoAsset("a-v", 20000, { sound: true }),
  videoAsset("a-pv", 8000, { sound: true }),
  songAsset("a-s1", 15000),
  songAsset("a-s2", 11000),
]);

/** Music 10000 ms; photos 3334/3334/3333 with dissolves fill it exactly. */
function base(): Timeline {
  return deepFreeze(
    timelineOf(
      [song("s1", 6000, { transitionOut: fade(1000) }), song("s2", 4000, { transitionOut: cut() })],
      [
        image("p1", 3667, { transitionOut: dissolve(500) }),
        image("p2", 3667, { transitionOut: dissolve(500) }),
        image("p3", 3666, { transitionOut: cut() }),
      ],
    ),
  );
}

const match: TimelineOpContext = {
  visualLayoutMode: "match_audio",
  library,
  defaultPhotoDurationMs: 6000,
  newId: sequentialIds("new"),
};
const fixed: TimelineOpContext = { ...match, visualLayoutMode: "fixed_duration" };

function accepted(timeline: Timeline, op: TimelineOp, context = match): Timeline {
  const result = applyTimelineOpChecked(timeline, op, context);
  if (!result.ok) throw new Error(`refused: ${result.reason}`);
  return result.timeline;
}

function withVideo(): Timeline {
  return deepFreeze(
    timelineOf(
      [song("s1", 12000, { sourceStartMs: 2000 })],
      [
        image("p1", 6000, { transitionOut: dissolve(500) }),
        image("v", 5000, { sourceStartMs: 3000, transitionOut: dissolve(500) }),
        image("p3", 2000),
      ],
    ),
  );
}

describe("the base timeline", () => {
  it("matches the music", () => {
    expect(effectiveTrackLengthMs(base().imageClips)).toBe(songTrackLengthMs(base().songClips));
  });
});

describe("refusals", () => {
  const last = { type: "dissolve" as const, durationMs: 500 };
  it.each<[string, Timeline, TimelineOp, TimelineOpContext, string]>([
    ["unknown clip", base(), { type: "set_song_gain", clipId: "nope", gain: 0.5 }, match, "Clip not found"],
    [
      "unknown type",
      base(),
      { type: "split", clipId: "p1" } as unknown as TimelineOp,
      match,
      "Unknown timeline operation",
    ],
    [
      "negative duration",
      base(),
      { type: "set_clip_duration", clipId: "p1", durationMs: -1 },
      match,
      "Duration must be non-negative",
    ],
    [
      "infinite duration",
      base(),
      { type: "set_clip_duration", clipId: "p1", durationMs: Infinity },
      match,
      "Duration must be a finite number",
    ],
    [
      "duration under the transition",
      base(),
      { type: "set_clip_duration", clipId: "p1", durationMs: 499 },
      match,
      "Duration must be at least 500ms for the clip transition",
    ],
    [
      "song past its source",
      base(),
      { type: "set_clip_duration", clipId: "s2", durationMs: 11001 },
      match,
      "Trim exceeds the source media duration",
    ],
    [
      "trim_song on a photo",
      base(),
      { type: "trim_song", clipId: "p1", durationMs: 100 },
      match,
      "trim_song only applies to song clips",
    ],
    [
      "reset outside fixed mode",
      base(),
      { type: "reset_photo_clip_duration", clipId: "p1" },
      match,
      "Photo duration reset requires fixed_duration layout mode",
    ],
    [
      "reset without settings",
      base(),
      { type: "reset_photo_clip_duration", clipId: "p1" },
      { visualLayoutMode: "fixed_duration" },
      "Project settings required",
    ],
    ["reset of a song", base(), { type: "reset_photo_clip_duration", clipId: "s1" }, fixed, "Clip not found"],
    [
      "reset of a video",
      withVideo(),
      { type: "reset_photo_clip_duration", clipId: "v" },
      fixed,
      "Photo duration reset does not apply to video clips",
    ],
    [
      "reset of a clip without asset",
      timelineOf([], [image("x", 10)]),
      { type: "reset_photo_clip_duration", clipId: "x" },
      fixed,
      "Asset not found",
    ],
    [
      "fractional reorder",
      base(),
      { type: "reorder_clip", clipId: "p1", toIndex: 1.5 },
      match,
      "Reorder index must be an integer",
    ],
    [
      "reorder past the end",
      base(),
      { type: "reorder_clip", clipId: "p1", toIndex: 3 },
      match,
      "Reorder index is out of range",
    ],
    [
      "split of a pause clip",
      timelineOf([], [image("v", 5000, { pauseMusic: true })]),
      { type: "split_clip", clipId: "v", splitAtMs: 100 },
      fixed,
      "Pause-music clips cannot be split",
    ],
    [
      "split of a video",
      withVideo(),
      { type: "split_clip", clipId: "v", splitAtMs: 1000 },
      match,
      "Video clips cannot be split",
    ],
    [
      "split at 0",
      base(),
      { type: "split_clip", clipId: "p3", splitAtMs: 0 },
      match,
      "Split position must be inside the clip",
    ],
    [
      "split at the end",
      base(),
      { type: "split_clip", clipId: "p3", splitAtMs: 3666 },
      match,
      "Split position must be inside the clip",
    ],
    [
      "split inside the dissolve",
      base(),
      { type: "split_clip", clipId: "p1", splitAtMs: 200 },
      match,
      "Split must leave at least 500ms on each side",
    ],
    [
      "split too near the end",
      base(),
      { type: "split_clip", clipId: "p1", splitAtMs: 3300 },
      match,
      "Split must leave at least 500ms on each side",
    ],
    [
      "split of a song past its source",
      timelineOf([song("s2", 10000, { sourceStartMs: 2000 })], []),
      { type: "split_clip", clipId: "s2", splitAtMs: 4000 },
      match,
      "Split exceeds the source audio duration",
    ],
    [
      "source trim of a photo",
      base(),
      { type: "trim_clip_start", clipId: "p1", sourceStartMs: 0, durationMs: 100 },
      match,
      "trim_clip_start only applies to song and video clips",
    ],
    [
      "source trim of a pause clip",
      timelineOf([], [image("v", 5000, { pauseMusic: true })]),
      { type: "trim_clip_start", clipId: "v", sourceStartMs: 0, durationMs: 100 },
      match,
      "Pause-music clips cannot be source-trimmed",
    ],
    [
      "source trim past the source",
      withVideo(),
      { type: "trim_clip_start", clipId: "v", sourceStartMs: 16000, durationMs: 5000 },
      match,
      "Trim exceeds the source media duration",
    ],
    [
      "source trim moving the wrong way",
      withVideo(),
      { type: "trim_clip_start", clipId: "v", sourceStartMs: 4000, durationMs: 7000 },
      match,
      "Invalid start trim values",
    ],
    [
      "source trim shorter, start not moved by as much",
      withVideo(),
      { type: "trim_clip_start", clipId: "v", sourceStartMs: 3500, durationMs: 4000 },
      match,
      "Invalid start trim values",
    ],
    [
      "source trim same length, start moved",
      withVideo(),
      { type: "trim_clip_start", clipId: "v", sourceStartMs: 3500, durationMs: 5000 },
      match,
      "Invalid start trim values",
    ],
    [
      "source trim growing the first clip",
      timelineOf([], [image("v", 5000, { sourceStartMs: 3000 })]),
      { type: "trim_clip_start", clipId: "v", sourceStartMs: 1000, durationMs: 7000 },
      match,
      "Cannot extend the first clip to the left",
    ],
    [
      "source trim the prior clip cannot absorb",
      timelineOf(
        [song("s1", 12000)],
        [image("p1", 3400, { transitionOut: dissolve(500) }), image("v", 5000, { sourceStartMs: 3000 })],
      ),
      { type: "trim_clip_start", clipId: "v", sourceStartMs: 0, durationMs: 8000 },
      match,
      "Prior clip cannot absorb the start extension",
    ],
    [
      "transition on the last clip",
      base(),
      { type: "set_transition", clipId: "p3", transitionOut: last },
      match,
      "Transition cannot be set on the last clip in a track",
    ],
    [
      "transition longer than the clip",
      timelineOf([], [image("a", 400), image("b", 5000)]),
      { type: "set_transition", clipId: "a", transitionOut: last },
      fixed,
      "Transition duration 500ms exceeds clip duration 400ms",
    ],
    [
      "transition longer than the next clip",
      timelineOf([], [image("a", 5000), image("b", 300)]),
      { type: "set_transition", clipId: "a", transitionOut: last },
      fixed,
      "Transition duration 500ms exceeds next clip duration 300ms",
    ],
    [
      "transform on a song",
      base(),
      { type: "set_transform", clipId: "s1", transform: { mode: "static" } },
      match,
      "set_transform only applies to image clips",
    ],
    [
      "animation mode on a song",
      base(),
      { type: "set_animation_mode", clipId: "s1", mode: "static" },
      match,
      "set_animation_mode only applies to image clips",
    ],
    [
      "fade on a photo",
      base(),
      { type: "set_audio_fade", clipId: "p1", audioParams: { fadeInMs: 0, fadeOutMs: 0 } },
      match,
      "set_audio_fade only applies to song clips",
    ],
    [
      "negative fade",
      base(),
      { type: "set_audio_fade", clipId: "s1", audioParams: { fadeInMs: -1, fadeOutMs: 0 } },
      match,
      "Audio fade durations must be non-negative",
    ],
    [
      "fade-in too long",
      base(),
      { type: "set_audio_fade", clipId: "s1", audioParams: { fadeInMs: 6001, fadeOutMs: 0 } },
      match,
      "Fade-in duration cannot exceed clip duration",
    ],
    [
      "fade-out too long",
      base(),
      { type: "set_audio_fade", clipId: "s1", audioParams: { fadeInMs: 0, fadeOutMs: 6001 } },
      match,
      "Fade-out duration cannot exceed clip duration",
    ],
    [
      "fade with a bad gain",
      base(),
      { type: "set_audio_fade", clipId: "s1", audioParams: { fadeInMs: 0, fadeOutMs: 0, gain: 2 } },
      match,
      "Song gain must be between 0 and 1",
    ],
    [
      "gain on a photo",
      base(),
      { type: "set_song_gain", clipId: "p1", gain: 7 },
      match,
      "set_song_gain only applies to song clips",
    ],
    [
      "gain out of range",
      base(),
      { type: "set_song_gain", clipId: "s1", gain: 1.2 },
      match,
      "Song gain must be between 0 and 1",
    ],
    [
      "gain not a number",
      base(),
      { type: "set_song_gain", clipId: "s1", gain: Number.NaN },
      match,
      "Song gain must be a finite number",
    ],
    [
      "volume on a song",
      base(),
      { type: "set_clip_volume", clipId: "s1", volume: 1 },
      match,
      "set_clip_volume only applies to visual clips",
    ],
    [
      "volume on a photo",
      base(),
      { type: "set_clip_volume", clipId: "p1", volume: 1 },
      match,
      "set_clip_volume only applies to video clips",
    ],
    [
      "volume not a number",
      withVideo(),
      { type: "set_clip_volume", clipId: "v", volume: Infinity },
      match,
      "Clip volume must be a finite number",
    ],
    [
      "volume out of range",
      withVideo(),
      { type: "set_clip_volume", clipId: "v", volume: -0.1 },
      match,
      "Clip volume must be between 0 and 1",
    ],
    [
      "pause on a song",
      base(),
      { type: "set_clip_pause_music", clipId: "s1", pauseMusic: true },
      match,
      "set_clip_pause_music only applies to visual clips",
    ],
    [
      "pause on a photo",
      base(),
      { type: "set_clip_pause_music", clipId: "p1", pauseMusic: true },
      match,
      "set_clip_pause_music only applies to video clips",
    ],
    [
      "inspector save on a song",
      base(),
      {
        type: "apply_visual_clip_behavior",
        clipId: "s1",
        durationMs: 1,
        transform: { mode: "static" },
        transitionOut: cut(),
      },
      match,
      "Clip not found",
    ],
    [
      "inspector save changing only a length",
      base(),
      {
        type: "apply_visual_clip_behavior",
        clipId: "p1",
        durationMs: 4000,
        transform: { mode: "static" },
        transitionOut: dissolve(500),
      },
      match,
      "Image track span must match the audio track span",
    ],
    [
      "sorting one clip of a mismatched track",
      timelineOf([song("s1", 5000)], [image("p1", 3000)]),
      { type: "sort_image_clips", sortBy: "filename", direction: "asc" },
      match,
      "Image track span must match the audio track span",
    ],
    [
      "trimming the music to nothing",
      timelineOf([song("s1", 5000)], [image("p1", 3000), image("pv", 3000, { assetId: "a-pv", pauseMusic: true })]),
      { type: "ripple_delete_clip", clipId: "p1", linkAv: false },
      match,
      "Cannot trim audio to an empty image span",
    ],
  ])("%s", (_label, timeline, op, context, reason) => {
    const frozen = deepFreeze(timeline);
    expect(applyTimelineOpChecked(frozen, op, context)).toEqual({ ok: false, reason });
  });
});

describe("durations", () => {
  it("marks a photo's length as chosen and lets the span differ", () => {
    const result = applyTimelineOpChecked(base(), { type: "set_clip_duration", clipId: "p1", durationMs: 5000 }, match);
    expect(result.ok && result.timeline.imageClips[0]).toMatchObject({ durationMs: 5000, usesCustomDuration: true });
    expect(result).not.toHaveProperty("allowSpanMismatch");
  });

  it("then sorting refits the others around the protected photo", () => {
    const t = accepted(accepted(base(), { type: "set_clip_duration", clipId: "p1", durationMs: 5000 }), {
      type: "sort_image_clips",
      sortBy: "filename",
      direction: "asc",
    });
    expect(t.imageClips.map((c) => [c.id, c.durationMs])).toEqual([
      ["p2", 2750],
      ["p3", 2750],
      ["p1", 5000],
    ]);
    expect(effectiveTrackLengthMs(t.imageClips)).toBe(10000);
  });

  it("resets a photo to the default length in fixed mode", () => {
    const custom = accepted(base(), { type: "set_clip_duration", clipId: "p2", durationMs: 9000 }, fixed);
    const t = accepted(
      custom,
      { type: "reset_photo_clip_duration", clipId: "p2" },
      { ...fixed, defaultPhotoDurationMs: 4000 },
    );
    expect(t.imageClips[1]).toMatchObject({ durationMs: 4000, usesCustomDuration: false });
  });

  it("keeps a trimmed video marked as trimmed", () => {
    const t = accepted(withVideo(), { type: "set_clip_duration", clipId: "v", durationMs: 4000 });
    expect(t.imageClips[1]).toMatchObject({ durationMs: 4000, usesCustomTrim: true });
    expect(at(t.imageClips, 1).usesCustomDuration).toBeUndefined();
  });
});

describe("reorder", () => {
  it("moves a clip with its transition and refits the track", () => {
    const t = accepted(base(), { type: "reorder_clip", clipId: "p3", toIndex: 0 });
    expect(t.imageClips.map((c) => [c.id, c.transitionOut?.type])).toEqual([
      ["p3", "cut"],
      ["p1", "dissolve"],
      ["p2", "dissolve"],
    ]);
    expect(t.imageClips.map((c) => c.durationMs)).toEqual([3500, 3500, 3500]);
  });

  it("returns the same timeline for the same index", () => {
    const before = base();
    expect(accepted(before, { type: "reorder_clip", clipId: "s1", toIndex: 0 })).toBe(before);
  });
});

describe("ripple delete", () => {
  it("stretches the remaining visuals over the music", () => {
    const t = accepted(base(), { type: "ripple_delete_clip", clipId: "p2" });
    expect(t.imageClips.map((c) => c.durationMs)).toEqual([5250, 5250]);
  });

  it("trims the music to the remaining visuals and fades out the new last song", () => {
    const t = accepted(base(), { type: "ripple_delete_clip", clipId: "p3", linkAv: false });
    expect(t.songClips.map((s) => [s.durationMs, s.audioParams])).toEqual([
      [6000, undefined],
      [834, { fadeInMs: 0, fadeOutMs: 834 }],
    ]);
    expect(effectiveTrackLengthMs(t.imageClips)).toBe(6834);
  });

  it("allows the mismatch when the last visual or a song goes unlinked", () => {
    const one = timelineOf([song("s1", 6000)], [image("p1", 6000)]);
    expect(dispatchTimelineOp(one, { type: "ripple_delete_clip", clipId: "p1" }, match)).toMatchObject({
      ok: true,
      allowSpanMismatch: true,
    });
    const t = accepted(base(), { type: "ripple_delete_clip", clipId: "s2", linkAv: false });
    expect(t.imageClips.map((c) => c.durationMs)).toEqual([3667, 3667, 3666]);
    expect(t.songClips.map((s) => s.id)).toEqual(["s1"]);
  });

  it("refits the visuals to the shorter music when a linked song goes", () => {
    const t = accepted(base(), { type: "ripple_delete_clip", clipId: "s2" });
    expect(effectiveTrackLengthMs(t.imageClips)).toBe(6000);
  });
});

describe("split", () => {
  it("splits a song so that the music plays on unchanged", () => {
    const t = accepted(
      timelineOf(
        [
          song("s1", 10000, {
            assetId: "a-s1",
            sourceStartMs: 2000,
            transitionOut: fade(1000),
            audioParams: { fadeInMs: 800, fadeOutMs: 1500, gain: 0.7 },
          }),
        ],
        [],
      ),
      { type: "split_clip", clipId: "s1", splitAtMs: 4000 },
      fixed,
    );
    expect(t.songClips).toEqual([
      {
        id: "s1",
        assetId: "a-s1",
        durationMs: 4000,
        sourceStartMs: 2000,
        transitionOut: cut(),
        audioParams: { fadeInMs: 800, fadeOutMs: 0, gain: 0.7 },
      },
      {
        id: expect.stringMatching(/^new-/),
        assetId: "a-s1",
        durationMs: 6000,
        sourceStartMs: 6000,
        transitionOut: fade(1000),
        audioParams: { fadeInMs: 0, fadeOutMs: 1500, gain: 0.7 },
      },
    ]);
  });

  it("splits a photo keeping its fields on both halves", () => {
    const t = accepted(base(), { type: "split_clip", clipId: "p1", splitAtMs: 2000 }, fixed);
    expect(t.imageClips.slice(0, 2).map((c) => [c.durationMs, c.transitionOut])).toEqual([
      [2000, cut()],
      [1667, dissolve(500)],
    ]);
  });
});

describe("trim clip start", () => {
  it.each([
    ["grow to the left", 1000, 7000, [4000, 7000]],
    ["grow less than the start allows", 2500, 7000, [4000, 7000]],
    ["shorten from the left", 4000, 4000, [6000, 4000]],
  ])("%s", (_label, sourceStartMs, durationMs, durations) => {
    const t = accepted(withVideo(), { type: "trim_clip_start", clipId: "v", sourceStartMs, durationMs });
    expect(t.imageClips.slice(0, 2).map((c) => c.durationMs)).toEqual(durations);
    expect(t.imageClips[1]).toMatchObject({ sourceStartMs, usesCustomTrim: true });
  });
});

describe("transitions", () => {
  it("accepts a 0 ms dissolve on the last clip", () => {
    expect(
      at(accepted(base(), { type: "set_transition", clipId: "p3", transitionOut: dissolve(0) }).imageClips, 2)
        .transitionOut,
    ).toEqual(dissolve(0));
  });

  it("refits the visuals when a transition changes in match_audio", () => {
    const t = accepted(base(), {
      type: "set_transition",
      clipId: "p1",
      transitionOut: { type: "wipe", durationMs: 1000, wipeDirection: "up" },
    });
    expect(effectiveTrackLengthMs(t.imageClips)).toBe(10000);
  });
});

describe("framing and sound", () => {
  it("switches between a still framing and a move, keeping crop and rotation", () => {
    const clip: ImageClip = image("p1", 3667, {
      transitionOut: dissolve(500),
      transform: {
        mode: "static",
        static: { scale: 2, panX: 0.2, panY: 0.5 },
        cropEnabled: true,
        viewportInsets: { left: 0.1, right: 0, top: 0, bottom: 0 },
        rotationDegrees: 90,
      },
    });
    const t = deepFreeze(timelineOf(base().songClips, [clip, ...base().imageClips.slice(1)]));
    const moving = at(
      accepted(t, { type: "set_animation_mode", clipId: "p1", mode: "kenBurns" }).imageClips,
      0,
    ).transform!;
    expect(moving).toMatchObject({
      mode: "kenBurns",
      cropEnabled: true,
      rotationDegrees: 90,
      kenBurns: { from: { scale: 2 }, zoomMotion: "in" },
    });
    expect(moving.static).toBeUndefined();
    const still = at(
      accepted(deepFreeze(timelineOf(t.songClips, [{ ...clip, transform: moving }])), {
        type: "set_animation_mode",
        clipId: "p1",
        mode: "static",
      }).imageClips,
      0,
    ).transform!;
    expect(still).toMatchObject({ mode: "static", static: { scale: 2, panX: 0.2 } });
    expect(still.kenBurns).toBeUndefined();
  });

  it("keeps a song's own gain when fades change", () => {
    const t = deepFreeze(
      timelineOf(
        [song("s1", 6000, { audioParams: { fadeInMs: 0, fadeOutMs: 0, gain: 0.4 } }), at(base().songClips, 1)],
        base().imageClips,
      ),
    );
    const after = accepted(t, {
      type: "set_audio_fade",
      clipId: "s1",
      audioParams: { fadeInMs: 6000, fadeOutMs: 100, gain: 0.9 },
    });
    expect(at(after.songClips, 0).audioParams).toEqual({ fadeInMs: 6000, fadeOutMs: 100, gain: 0.4 });
    const plain = accepted(base(), {
      type: "set_audio_fade",
      clipId: "s1",
      audioParams: { fadeInMs: 1, fadeOutMs: 2, gain: 0.9 },
    });
    expect(at(plain.songClips, 0).audioParams).toEqual({ fadeInMs: 1, fadeOutMs: 2, gain: 0.9 });
  });

  it("sets gain, volume and pause", () => {
    expect(at(accepted(base(), { type: "set_song_gain", clipId: "s2", gain: 0.25 }).songClips, 1).audioParams).toEqual({
      fadeInMs: 0,
      fadeOutMs: 0,
      gain: 0.25,
    });
    expect(at(accepted(withVideo(), { type: "set_clip_volume", clipId: "v", volume: 0.5 }).imageClips, 1).volume).toBe(
      0.5,
    );
    const paused = accepted(withVideo(), { type: "set_clip_pause_music", clipId: "v", pauseMusic: true });
    expect(paused.imageClips[1]).toMatchObject({ pauseMusic: true, durationMs: 5000 });
  });
});

describe("inspector save", () => {
  const save = (durationMs: number, transitionOut = dissolve(500)): TimelineOp => ({
    type: "apply_visual_clip_behavior",
    clipId: "p1",
    durationMs,
    transform: { mode: "static" },
    transitionOut,
  });

  it("applies a length and a transition together, refitting the rest", () => {
    const t = accepted(base(), save(4000, dissolve(800)));
    expect(t.imageClips[0]).toMatchObject({ durationMs: 4000, transitionOut: dissolve(800), usesCustomDuration: true });
    expect(effectiveTrackLengthMs(t.imageClips)).toBe(10000);
  });

  it("shortens a clip and its dissolve together in one save", () => {
    const t = deepFreeze(timelineOf([], [image("p1", 3000, { transitionOut: dissolve(2000) }), image("p2", 3000)]));
    const after = accepted(t, save(1000, dissolve(500)), fixed);
    expect(after.imageClips[0]).toMatchObject({ durationMs: 1000, transitionOut: dissolve(500) });
    expect(applyTimelineOpChecked(t, save(1000, dissolve(1500)), fixed)).toEqual({
      ok: false,
      reason: "Duration must be at least 1500ms for the clip transition",
    });
  });

  it("saves only the framing without a timing change", () => {
    const result = dispatchTimelineOp(base(), save(3667), match);
    expect(result).toMatchObject({ ok: true, allowSpanMismatch: true });
    expect(result.ok && at(result.timeline.imageClips, 0).transform).toEqual({ mode: "static" });
  });
});

describe("proportional refit", () => {
  const clips = (n: number[]) => n.map((d, i) => image(`c${i}`, d));
  it.each([
    [[1000, 1000, 1000], 3001, [1001, 1000, 1000]],
    [[1000, 1000, 1000], 2000, [666, 667, 667]],
    [[0, 0], 100, [0, 0]],
  ])("%j to %d", (durations, goal, expected) => {
    expect(proportionalRefit(deepFreeze(clips(durations)), goal).map((c) => c.durationMs)).toEqual(expected);
  });

  it("never takes a value below 0", () => {
    expect(distributeRemainder([0, 1, 0], -5)).toEqual([0, 0, 0]);
    expect(distributeRemainder([1, 1], 5)).toEqual([3, 2]);
  });
});
