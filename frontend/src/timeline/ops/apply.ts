// The timeline edit operations. Each is a pure function of the timeline, the
// operation and the context; a refusal leaves the timeline untouched.
import { randomId } from "../../project/ids";
import type { ImageClip, ImageTransform, SongClip, Timeline, TimelineClip } from "../../project/types";
import { kenBurnsFrom } from "../../framing/kenBurns";
import { defaultPhotoTransform } from "../../framing/defaults";
import { defaultKeyframe } from "../../framing/keyframe";
import { refitImageClips } from "../layout";
import {
  defaultClipDurationMs,
  effectiveTrackLengthMs,
  effectiveTransitionMs,
  findAsset,
  isCustomTrimmed,
  isPauseClip,
  isVideoClip,
  musicSpanMs,
  songTrackLengthMs,
  sourceDurationMs,
  type Library,
  type TrackKind,
} from "../model";
import { at as itemAt } from "../../utils/at";
import { orderImageClips } from "../order";
import { trimSongsToSpan, validateSourceRange } from "../songTrim";
import { refitAfterEdit, refitToSongs } from "./refit";
import type { TimelineOp, TimelineOpContext, TimelineOpResult } from "./types";
import {
  validateAudioFade,
  validateClipDuration,
  validateReorderIndex,
  validateSongGain,
  validateTransitionChange,
} from "./validate";

export const SPAN_MISMATCH_REASON = "Image track span must match the audio track span";

export interface ClipLocation {
  track: TrackKind;
  index: number;
}

/** A clip found on its track, typed by the track it lies on. */
export type FoundClip =
  { track: "song"; index: number; clip: SongClip } | { track: "image"; index: number; clip: ImageClip };

export function findClip(timeline: Timeline, clipId: string): FoundClip | undefined {
  const song = timeline.songClips.findIndex((clip) => clip.id === clipId);
  if (song >= 0) return { track: "song", index: song, clip: itemAt(timeline.songClips, song) };
  const image = timeline.imageClips.findIndex((clip) => clip.id === clipId);
  if (image >= 0) return { track: "image", index: image, clip: itemAt(timeline.imageClips, image) };
  return undefined;
}

const refuse = (reason: string): TimelineOpResult => ({ ok: false, reason });
/** An edit of a length the user chose: the pictures may end before or after the music. */
const exemptFromSpan = (timeline: Timeline): TimelineOpResult => ({ ok: true, timeline, allowSpanMismatch: true });
/** An edit that must leave the pictures ending with the music (in `match_audio`). */
const checkedForSpan = (timeline: Timeline): TimelineOpResult => ({ ok: true, timeline });

function modeOf(context: TimelineOpContext) {
  return context.visualLayoutMode ?? "match_audio";
}

/** The project's media; an edit given none sees every clip as a photo and every source as unknown. */
function libraryOf(context: TimelineOpContext): Library {
  return context.library ?? [];
}

function replaceAt<T>(items: ReadonlyArray<T>, index: number, item: T): T[] {
  const next = [...items];
  next[index] = item;
  return next;
}

function withSongs(timeline: Timeline, songClips: SongClip[]): Timeline {
  return { ...timeline, songClips };
}

function withImages(timeline: Timeline, imageClips: ImageClip[]): Timeline {
  return { ...timeline, imageClips };
}

function trackOf(timeline: Timeline, track: TrackKind): ReadonlyArray<TimelineClip> {
  return track === "song" ? timeline.songClips : timeline.imageClips;
}

function replaceClip(timeline: Timeline, where: ClipLocation, clip: TimelineClip): Timeline {
  return where.track === "song"
    ? withSongs(timeline, replaceAt(timeline.songClips, where.index, clip as SongClip))
    : withImages(timeline, replaceAt(timeline.imageClips, where.index, clip as ImageClip));
}

// --- durations -------------------------------------------------------------

function setSongDuration(timeline: Timeline, index: number, d: number, context: TimelineOpContext): TimelineOpResult {
  const song = itemAt(timeline.songClips, index);
  const invalid = validateClipDuration(song, d);
  if (invalid) return refuse(invalid);
  if (context.library) {
    const range = validateSourceRange(song.sourceStartMs ?? 0, d, sourceDurationMs(context.library, song.assetId));
    if (range) return refuse(range);
  }
  return exemptFromSpan(withSongs(timeline, replaceAt(timeline.songClips, index, { ...song, durationMs: d })));
}

/** The clip with its new length, marked as a length the user chose. */
function markDurationChange(clip: ImageClip, d: number, library: Library | undefined): ImageClip {
  if (library && isVideoClip(clip, library)) {
    const next: ImageClip = { ...clip, durationMs: d };
    if (isCustomTrimmed(clip, findAsset(library, clip.assetId))) next.usesCustomTrim = true;
    return next;
  }
  return { ...clip, durationMs: d, usesCustomDuration: true };
}

function setClipDuration(timeline: Timeline, op: { clipId: string; durationMs: number }, context: TimelineOpContext) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  if (at.track === "song") return setSongDuration(timeline, at.index, op.durationMs, context);
  const { clip } = at;
  const invalid = validateClipDuration(clip, op.durationMs);
  if (invalid) return refuse(invalid);
  return exemptFromSpan(replaceClip(timeline, at, markDurationChange(clip, op.durationMs, context.library)));
}

function trimSong(timeline: Timeline, op: { clipId: string; durationMs: number }, context: TimelineOpContext) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  if (at.track !== "song") return refuse("trim_song only applies to song clips");
  return setSongDuration(timeline, at.index, op.durationMs, context);
}

function resetPhotoClipDuration(timeline: Timeline, clipId: string, context: TimelineOpContext): TimelineOpResult {
  if (modeOf(context) !== "fixed_duration") return refuse("Photo duration reset requires fixed_duration layout mode");
  const { library, defaultPhotoDurationMs } = context;
  if (!library || defaultPhotoDurationMs === undefined) return refuse("Project settings required");
  const index = timeline.imageClips.findIndex((clip) => clip.id === clipId);
  const clip = timeline.imageClips[index];
  if (!clip) return refuse("Clip not found");
  if (isVideoClip(clip, library)) return refuse("Photo duration reset does not apply to video clips");
  const asset = findAsset(library, clip.assetId);
  if (!asset || asset.kind !== "image") return refuse("Asset not found");
  const d = defaultClipDurationMs(asset, defaultPhotoDurationMs);
  const invalid = validateClipDuration(clip, d);
  if (invalid) return refuse(invalid);
  return exemptFromSpan(
    withImages(timeline, replaceAt(timeline.imageClips, index, { ...clip, durationMs: d, usesCustomDuration: false })),
  );
}

// --- order -----------------------------------------------------------------

function sortImageClips(
  timeline: Timeline,
  op: Extract<TimelineOp, { type: "sort_image_clips" }>,
  context: TimelineOpContext,
) {
  if (timeline.imageClips.length <= 1) return checkedForSpan(timeline);
  const ordered = orderImageClips(timeline.imageClips, libraryOf(context), op.sortBy, op.direction);
  return checkedForSpan(refitToSongs(withImages(timeline, ordered), context));
}

function reorderClip(timeline: Timeline, op: { clipId: string; toIndex: number }, context: TimelineOpContext) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  const track = trackOf(timeline, at.track);
  const invalid = validateReorderIndex(track.length, op.toIndex);
  if (invalid) return refuse(invalid);
  if (op.toIndex === at.index) return checkedForSpan(timeline);
  const moved = [...track];
  moved.splice(at.index, 1);
  moved.splice(op.toIndex, 0, at.clip);
  if (at.track === "song") return checkedForSpan(withSongs(timeline, moved as SongClip[]));
  return checkedForSpan(refitToSongs(withImages(timeline, moved as ImageClip[]), context));
}

// --- removal and splitting -------------------------------------------------

function rippleDeleteClip(timeline: Timeline, op: { clipId: string; linkAv?: boolean }, context: TimelineOpContext) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  const linkAv = op.linkAv ?? true;
  if (at.track === "song") {
    const songClips = timeline.songClips.filter((_, i) => i !== at.index);
    const next = withSongs(timeline, songClips);
    if (songClips.length === 0 || !linkAv) return exemptFromSpan(next);
    return checkedForSpan(
      withImages(next, refitAfterEdit(next.imageClips, songTrackLengthMs(songClips), context.library)),
    );
  }
  const imageClips = timeline.imageClips.filter((_, i) => i !== at.index);
  const next = withImages(timeline, imageClips);
  if (imageClips.length === 0) return exemptFromSpan(next);
  if (linkAv) {
    return checkedForSpan(
      withImages(next, refitAfterEdit(imageClips, songTrackLengthMs(next.songClips), context.library)),
    );
  }
  const trimmed = trimSongsToSpan(next.songClips, musicSpanMs(imageClips));
  if (!trimmed.ok) return refuse(trimmed.reason);
  const result = withSongs(next, trimmed.songClips);
  const mismatch = songTrackLengthMs(trimmed.songClips) !== effectiveTrackLengthMs(imageClips);
  return mismatch ? exemptFromSpan(result) : checkedForSpan(result);
}

/**
 * A song split plays on unchanged: the first half keeps the fade-in and the
 * second the fade-out, so no dip is heard at the cut.
 */
function splitSongAudio(song: SongClip): [SongClip["audioParams"], SongClip["audioParams"]] {
  const params = song.audioParams;
  if (!params) return [undefined, undefined];
  const gain = params.gain === undefined ? {} : { gain: params.gain };
  return [
    { fadeInMs: params.fadeInMs, fadeOutMs: 0, ...gain },
    { fadeInMs: 0, fadeOutMs: params.fadeOutMs, ...gain },
  ];
}

function splitClip(timeline: Timeline, op: Extract<TimelineOp, { type: "split_clip" }>, context: TimelineOpContext) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  const { clip } = at;
  const library = libraryOf(context);
  if (at.track === "image") {
    if (isPauseClip(at.clip)) return refuse("Pause-music clips cannot be split");
    if (isVideoClip(clip, library)) return refuse("Video clips cannot be split");
  }
  const a = op.splitAtMs;
  const d = clip.durationMs;
  const x = effectiveTransitionMs(clip.transitionOut);
  const sides = `Split must leave at least ${Math.round(x)}ms on each side`;
  if (a < x) return refuse(sides);
  if (!(a > 0) || a >= d) return refuse("Split position must be inside the clip");
  if (d - a < x) return refuse(sides);
  const sourceStart = clip.sourceStartMs ?? 0;
  if (at.track === "song") {
    const source = sourceDurationMs(library, clip.assetId);
    if (source !== null && sourceStart + d > source) return refuse("Split exceeds the source audio duration");
  }
  const newId = context.newId ?? randomId;
  const cut = { type: "cut" as const, durationMs: 0 };
  if (at.track === "song") {
    const song = at.clip;
    const [firstAudio, secondAudio] = splitSongAudio(song);
    const first: SongClip = { ...song, durationMs: a, transitionOut: cut };
    const second: SongClip = { ...song, id: newId(), durationMs: d - a, sourceStartMs: sourceStart + a };
    if (firstAudio) first.audioParams = firstAudio;
    if (secondAudio) second.audioParams = secondAudio;
    const songClips = [...timeline.songClips];
    songClips.splice(at.index, 1, first, second);
    return checkedForSpan(withSongs(timeline, songClips));
  }
  const visual = at.clip;
  const imageClips = [...timeline.imageClips];
  imageClips.splice(
    at.index,
    1,
    { ...visual, durationMs: a, transitionOut: cut },
    { ...visual, id: newId(), durationMs: d - a },
  );
  return checkedForSpan(withImages(timeline, imageClips));
}

function trimClipStart(
  timeline: Timeline,
  op: Extract<TimelineOp, { type: "trim_clip_start" }>,
  context: TimelineOpContext,
) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  const track = trackOf(timeline, at.track);
  const { clip } = at;
  const library = libraryOf(context);
  if (at.track === "image") {
    if (isPauseClip(at.clip)) return refuse("Pause-music clips cannot be source-trimmed");
    if (!isVideoClip(clip, library)) return refuse("trim_clip_start only applies to song and video clips");
  }
  const s2 = op.sourceStartMs;
  const d2 = op.durationMs;
  const invalid =
    validateClipDuration(clip, d2) ?? validateSourceRange(s2, d2, sourceDurationMs(library, clip.assetId));
  if (invalid) return refuse(invalid);
  const growth = d2 - clip.durationMs;
  const startMove = s2 - (clip.sourceStartMs ?? 0);
  if (growth < 0 && startMove !== -growth) return refuse("Invalid start trim values");
  if (growth > 0) {
    if (at.index === 0) return refuse("Cannot extend the first clip to the left");
    if (startMove > 0) return refuse("Invalid start trim values");
  }
  if (growth === 0 && startMove !== 0) return refuse("Invalid start trim values");
  const trimmed = { ...clip, sourceStartMs: s2, durationMs: d2 } as TimelineClip;
  if (at.track === "image") (trimmed as ImageClip).usesCustomTrim = true;
  let next = replaceClip(timeline, at, trimmed);
  if (growth > 0) {
    // The first clip was refused above, so a prior clip exists.
    const prior = itemAt(track, at.index - 1);
    if (prior.durationMs - growth < effectiveTransitionMs(prior.transitionOut)) {
      return refuse("Prior clip cannot absorb the start extension");
    }
    next = replaceClip(
      next,
      { track: at.track, index: at.index - 1 },
      { ...prior, durationMs: prior.durationMs - growth },
    );
  }
  return exemptFromSpan(next);
}

// --- transitions, framing and sound -----------------------------------------

function setTransition(
  timeline: Timeline,
  op: Extract<TimelineOp, { type: "set_transition" }>,
  context: TimelineOpContext,
) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  const track = trackOf(timeline, at.track);
  const { clip } = at;
  const invalid = validateTransitionChange(clip, track[at.index + 1], op.transitionOut);
  if (invalid) return refuse(invalid);
  const next = replaceClip(timeline, at, { ...clip, transitionOut: op.transitionOut } as TimelineClip);
  if (at.track === "song" || modeOf(context) !== "match_audio") return checkedForSpan(next);
  return checkedForSpan(
    withImages(next, refitAfterEdit(next.imageClips, songTrackLengthMs(next.songClips), context.library)),
  );
}

function setTransform(timeline: Timeline, clipId: string, transform: ImageTransform, reason: string) {
  const at = findClip(timeline, clipId);
  if (!at) return refuse("Clip not found");
  if (at.track !== "image") return refuse(reason);
  return exemptFromSpan(replaceClip(timeline, at, { ...at.clip, transform }));
}

export function animationModeTransform(
  clip: Pick<ImageClip, "transform">,
  mode: ImageTransform["mode"],
): ImageTransform {
  const base = clip.transform ?? defaultPhotoTransform();
  const next: ImageTransform =
    mode === "static"
      ? { mode: "static", static: base.static ?? base.kenBurns?.from ?? { ...defaultKeyframe } }
      : {
          mode: "kenBurns",
          kenBurns: base.kenBurns ?? kenBurnsFrom(base.static ?? defaultKeyframe, { zoomMotion: "in" }),
        };
  if (base.cropEnabled !== undefined) next.cropEnabled = base.cropEnabled;
  if (base.viewportInsets !== undefined) next.viewportInsets = base.viewportInsets;
  if (base.rotationDegrees !== undefined) next.rotationDegrees = base.rotationDegrees;
  if (base.fit !== undefined) next.fit = base.fit;
  return next;
}

function setAnimationMode(timeline: Timeline, op: Extract<TimelineOp, { type: "set_animation_mode" }>) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  if (at.track !== "image") return refuse("set_animation_mode only applies to image clips");
  const { clip } = at;
  return exemptFromSpan(replaceClip(timeline, at, { ...clip, transform: animationModeTransform(clip, op.mode) }));
}

function setAudioFade(timeline: Timeline, op: Extract<TimelineOp, { type: "set_audio_fade" }>) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  if (at.track !== "song") return refuse("set_audio_fade only applies to song clips");
  const song = at.clip;
  const invalid = validateAudioFade(song, op.audioParams);
  if (invalid) return refuse(invalid);
  const gain = song.audioParams?.gain ?? op.audioParams.gain;
  const audioParams = {
    fadeInMs: op.audioParams.fadeInMs,
    fadeOutMs: op.audioParams.fadeOutMs,
    ...(gain === undefined ? {} : { gain }),
  };
  return exemptFromSpan(replaceClip(timeline, at, { ...song, audioParams }));
}

function setSongGain(timeline: Timeline, op: { clipId: string; gain: number }) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  if (at.track !== "song") return refuse("set_song_gain only applies to song clips");
  const invalid = validateSongGain(op.gain);
  if (invalid) return refuse(invalid);
  const song = at.clip;
  const audioParams = {
    fadeInMs: song.audioParams?.fadeInMs ?? 0,
    fadeOutMs: song.audioParams?.fadeOutMs ?? 0,
    gain: op.gain,
  };
  return exemptFromSpan(replaceClip(timeline, at, { ...song, audioParams }));
}

function setClipVolume(
  timeline: Timeline,
  op: Extract<TimelineOp, { type: "set_clip_volume" }>,
  context: TimelineOpContext,
) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  if (at.track !== "image") return refuse("set_clip_volume only applies to visual clips");
  const { clip } = at;
  if (!isVideoClip(clip, libraryOf(context))) return refuse("set_clip_volume only applies to video clips");
  if (!Number.isFinite(op.volume)) return refuse("Clip volume must be a finite number");
  if (op.volume < 0 || op.volume > 1) return refuse("Clip volume must be between 0 and 1");
  return exemptFromSpan(replaceClip(timeline, at, { ...clip, volume: op.volume }));
}

function setClipPauseMusic(
  timeline: Timeline,
  op: Extract<TimelineOp, { type: "set_clip_pause_music" }>,
  context: TimelineOpContext,
) {
  const at = findClip(timeline, op.clipId);
  if (!at) return refuse("Clip not found");
  if (at.track !== "image") return refuse("set_clip_pause_music only applies to visual clips");
  const { clip } = at;
  const library = libraryOf(context);
  if (!isVideoClip(clip, library)) return refuse("set_clip_pause_music only applies to video clips");
  const next = replaceClip(timeline, at, { ...clip, pauseMusic: op.pauseMusic });
  if (modeOf(context) === "fixed_duration") return exemptFromSpan(next);
  return checkedForSpan(withImages(next, refitImageClips(next.imageClips, songTrackLengthMs(next.songClips), library)));
}

// --- the inspector's save ----------------------------------------------------

type Transition = { type: string; durationMs: number };

export function transitionsEqual(a: Transition | undefined, b: Transition | undefined): boolean {
  const x = a ?? { type: "cut", durationMs: 0 };
  const y = b ?? { type: "cut", durationMs: 0 };
  return x.type === y.type && x.durationMs === y.durationMs;
}

function applyVisualClipBehavior(
  timeline: Timeline,
  op: Extract<TimelineOp, { type: "apply_visual_clip_behavior" }>,
  context: TimelineOpContext,
): TimelineOpResult {
  const index = timeline.imageClips.findIndex((clip) => clip.id === op.clipId);
  const clip = timeline.imageClips[index];
  if (!clip) return refuse("Clip not found");
  const durationChanges = clip.durationMs !== op.durationMs;
  const transitionChanges = !transitionsEqual(clip.transitionOut, op.transitionOut);
  const pauseChanges = op.pauseMusic !== undefined && op.pauseMusic !== isPauseClip(clip);
  const changesTiming = durationChanges || transitionChanges || pauseChanges;

  let current = timeline;
  if (durationChanges) {
    // The new length is checked against the transition it will have, so a
    // clip and its dissolve can be shortened together in one save.
    const invalid = validateClipDuration({ transitionOut: op.transitionOut }, op.durationMs);
    if (invalid) return refuse(invalid);
    current = replaceClip(current, { track: "image", index }, markDurationChange(clip, op.durationMs, context.library));
  }
  const steps: TimelineOp[] = [{ type: "set_transform", clipId: op.clipId, transform: op.transform }];
  if (transitionChanges) steps.push({ type: "set_transition", clipId: op.clipId, transitionOut: op.transitionOut });
  if (op.volume !== undefined && op.volume !== (clip.volume ?? 1)) {
    steps.push({ type: "set_clip_volume", clipId: op.clipId, volume: op.volume });
  }
  if (pauseChanges) {
    steps.push({ type: "set_clip_pause_music", clipId: op.clipId, pauseMusic: op.pauseMusic! });
  }
  for (const step of steps) {
    const result = dispatchTimelineOp(current, step, context);
    if (!result.ok) return result;
    current = result.timeline;
  }
  if (!changesTiming || modeOf(context) === "fixed_duration") return exemptFromSpan(current);
  return checkedForSpan(current);
}

// --- dispatch and the span rule -----------------------------------------------

export function dispatchTimelineOp(timeline: Timeline, op: TimelineOp, context: TimelineOpContext): TimelineOpResult {
  switch (op.type) {
    case "set_clip_duration":
      return setClipDuration(timeline, op, context);
    case "trim_song":
      return trimSong(timeline, op, context);
    case "reset_photo_clip_duration":
      return resetPhotoClipDuration(timeline, op.clipId, context);
    case "sort_image_clips":
      return sortImageClips(timeline, op, context);
    case "reorder_clip":
      return reorderClip(timeline, op, context);
    case "ripple_delete_clip":
      return rippleDeleteClip(timeline, op, context);
    case "split_clip":
      return splitClip(timeline, op, context);
    case "trim_clip_start":
      return trimClipStart(timeline, op, context);
    case "set_transition":
      return setTransition(timeline, op, context);
    case "set_transform":
      return setTransform(timeline, op.clipId, op.transform, "set_transform only applies to image clips");
    case "set_animation_mode":
      return setAnimationMode(timeline, op);
    case "set_audio_fade":
      return setAudioFade(timeline, op);
    case "set_song_gain":
      return setSongGain(timeline, op);
    case "set_clip_volume":
      return setClipVolume(timeline, op, context);
    case "set_clip_pause_music":
      return setClipPauseMusic(timeline, op, context);
    case "apply_visual_clip_behavior":
      return applyVisualClipBehavior(timeline, op, context);
    default:
      return refuse("Unknown timeline operation");
  }
}

/** Whether the visual track still plays exactly the music in `match_audio`. */
export function spanMatches(timeline: Timeline, context: TimelineOpContext): boolean {
  if (modeOf(context) === "fixed_duration") return true;
  const s = songTrackLengthMs(timeline.songClips);
  const clips = timeline.imageClips;
  if (clips.length === 0) return s === 0;
  if (!clips.some(isPauseClip)) return effectiveTrackLengthMs(clips) === s;
  const refitted = refitImageClips(clips, s, context.library);
  return refitted.every((clip, i) => clip.durationMs === clips[i]?.durationMs);
}

export function applyTimelineOpChecked(
  timeline: Timeline,
  op: TimelineOp,
  context: TimelineOpContext = {},
): TimelineOpResult {
  const result = dispatchTimelineOp(timeline, op, context);
  if (!result.ok) return result;
  if (result.allowSpanMismatch !== true && !spanMatches(result.timeline, context)) return refuse(SPAN_MISMATCH_REASON);
  return { ok: true, timeline: result.timeline };
}
