// @vitest-environment node
// Random edit sequences on random projects: whatever is accepted keeps the
// timeline well formed and its composition sendable.
import { describe, expect, it } from "vitest";
import { buildComposition } from "../../composition/build";
import { compositionIrInputSchema } from "../../composition/schema";
import type {
  ImageTransitionOut,
  MediaAsset,
  Project,
  SongTransitionOut,
  Timeline,
  VisualLayoutMode,
} from "../../project/types";
import { photoAsset, projectWith, sequentialIds, songAsset, videoAsset } from "../../test/fixtures";
import { deepFreeze } from "../../test/freeze";
import { seededRandom, type Random } from "../../test/random";
import { appendImportedClips, buildInitialTimeline, relayoutTimeline } from "../layout";
import {
  effectiveTrackLengthMs,
  effectiveTransitionMs,
  isPauseClip,
  isProtectedDuration,
  placeClips,
  placeSongs,
  songTrackLengthMs,
} from "../model";
import { applyTimelineOpChecked, dispatchTimelineOp, spanMatches } from "./apply";
import type { TimelineOp, TimelineOpContext } from "./types";
import { at } from "../../utils/at";

const SEQUENCES = 80;
const STEPS = 40;

function randomLibrary(rnd: Random): MediaAsset[] {
  const library: MediaAsset[] = [];
  const photos = rnd.int(0, 6);
  for (let i = 0; i < photos; i++) {
    library.push(
      photoAsset(
        `ph${i}`,
        `/m/${rnd.pick(["a", "B", "é", "z"])}${i}.${i % 3 === 2 ? "png" : "jpg"}`,
        rnd.chance(0.3) ? { tags: [rnd.pick(["sea", "Hill", "city"])] } : {},
      ),
    );
  }
  const videos = rnd.int(0, 3);
  for (let i = 0; i < videos; i++)
    library.push(
      videoAsset(`vi${i}`, rnd.pick([0, 300, 2500, 12000]), {
        sound: rnd.chance(0.6),
        rotation: rnd.pick([0, 90, -90]),
      }),
    );
  const songs = rnd.int(0, 3);
  for (let i = 0; i < songs; i++) library.push(songAsset(`so${i}`, rnd.pick([0, 100, 450, 3000, 9001, 60000])));
  return library;
}

function randomProject(rnd: Random, mode: VisualLayoutMode): Project {
  const library = randomLibrary(rnd);
  const ids = sequentialIds("clip");
  const project = projectWith(library, {
    timelineSettings: {
      visualLayoutMode: mode,
      defaultPhotoDurationMs: rnd.pick([200, 1000, 6000]),
      masterVolume: rnd.next(),
    },
  });
  const half = Math.floor(library.length / 2);
  const first = buildInitialTimeline({ ...project, library: library.slice(0, half) }, ids);
  const full = { ...first, library };
  const rest = library.slice(half).map((a) => a.id);
  const laidOut = appendImportedClips(
    full,
    rest.filter((id) => id.startsWith("so")),
    rest.filter((id) => !id.startsWith("so")),
    ids,
  );
  if (!rnd.chance(0.3)) return laidOut;
  // A timeline as a file may hold it: any lengths, transitions longer than
  // their clips, pause flags anywhere, assets that are gone.
  const visualIds = [...library.filter((a) => a.kind !== "song").map((a) => a.id), "gone"];
  const imageClips = Array.from({ length: rnd.int(0, 8) }, (_, i) => ({
    id: `raw-${i}`,
    assetId: rnd.pick(visualIds),
    durationMs: rnd.pick([0, 1, 50, 400, 3000, 9000]),
    transitionOut: randomImageTransition(rnd),
    ...(rnd.chance(0.3) ? { pauseMusic: true } : {}),
    ...(rnd.chance(0.2) ? { usesCustomDuration: true } : {}),
  }));
  return { ...laidOut, timeline: { ...laidOut.timeline, imageClips } };
}

function clipIdFor(rnd: Random, timeline: Timeline): string {
  const all = [...timeline.songClips, ...timeline.imageClips].map((c) => c.id);
  if (all.length === 0 || rnd.chance(0.05)) return "missing";
  return rnd.pick(all);
}

function randomMs(rnd: Random): number {
  if (rnd.chance(0.05)) return rnd.pick([-1, 12.5, Number.NaN]);
  return rnd.pick([0, 1, rnd.int(0, 600), rnd.int(0, 5000), rnd.int(0, 20000)]);
}

function randomImageTransition(rnd: Random): ImageTransitionOut {
  return { type: rnd.pick(["cut", "dissolve", "wipe"] as const), durationMs: rnd.pick([0, 100, 500, 1500]) };
}

function randomOp(rnd: Random, timeline: Timeline): TimelineOp {
  const clipId = clipIdFor(rnd, timeline);
  const clip = [...timeline.songClips, ...timeline.imageClips].find((c) => c.id === clipId);
  const d = clip?.durationMs ?? 1000;
  switch (rnd.int(0, 15)) {
    case 0:
      return { type: "set_clip_duration", clipId, durationMs: randomMs(rnd) };
    case 1:
      return { type: "reset_photo_clip_duration", clipId };
    case 2:
      return {
        type: "sort_image_clips",
        sortBy: rnd.pick(["filename", "tag"] as const),
        direction: rnd.pick(["asc", "desc"] as const),
      };
    case 3:
      return { type: "reorder_clip", clipId, toIndex: rnd.int(-1, 6) };
    case 4:
      return { type: "ripple_delete_clip", clipId, linkAv: rnd.pick([true, false, undefined]) };
    case 5:
      return { type: "split_clip", clipId, splitAtMs: rnd.int(0, Math.max(1, d)) };
    case 6:
      return { type: "trim_song", clipId, durationMs: randomMs(rnd) };
    case 7: {
      const start = clip?.sourceStartMs ?? 0;
      const delta = rnd.int(-Math.min(start, 2000), Math.min(2000, d));
      return { type: "trim_clip_start", clipId, sourceStartMs: start + delta, durationMs: d - delta };
    }
    case 8: {
      const song: SongTransitionOut = {
        type: rnd.pick(["cut", "fade"] as const),
        durationMs: rnd.pick([0, 500, 1000]),
      };
      return {
        type: "set_transition",
        clipId,
        transitionOut: timeline.songClips.some((s) => s.id === clipId) ? song : randomImageTransition(rnd),
      };
    }
    case 9:
      return {
        type: "set_transform",
        clipId,
        transform: { mode: "static", static: { scale: 1 + rnd.next(), panX: rnd.next(), panY: rnd.next() } },
      };
    case 10:
      return { type: "set_animation_mode", clipId, mode: rnd.pick(["static", "kenBurns"] as const) };
    case 11:
      return {
        type: "set_audio_fade",
        clipId,
        audioParams: {
          fadeInMs: rnd.int(0, d),
          fadeOutMs: rnd.int(0, d),
          ...(rnd.chance(0.5) ? { gain: rnd.next() } : {}),
        },
      };
    case 12:
      return { type: "set_song_gain", clipId, gain: rnd.pick([rnd.next(), 1.5]) };
    case 13:
      return { type: "set_clip_volume", clipId, volume: rnd.next() };
    case 14:
      return { type: "set_clip_pause_music", clipId, pauseMusic: rnd.chance(0.6) };
    default:
      return {
        type: "apply_visual_clip_behavior",
        clipId,
        durationMs: rnd.chance(0.5) ? d : randomMs(rnd),
        transform: {
          mode: "kenBurns",
          kenBurns: {
            from: { scale: 1, panX: 0.5, panY: 0.5 },
            to: { scale: 1.1, panX: 0.5, panY: 0.5 },
            easing: "linear",
          },
        },
        transitionOut: randomImageTransition(rnd),
        ...(rnd.chance(0.5) ? { volume: rnd.next() } : {}),
        ...(rnd.chance(0.5) ? { pauseMusic: rnd.chance(0.5) } : {}),
      };
  }
}

function expectWellFormed(timeline: Timeline, project: Project, label: string) {
  const placed = placeClips(timeline.imageClips);
  placed.forEach((p, i) => {
    expect(p.timelineStartMs, label).toBeGreaterThanOrEqual(0);
    expect(p.timelineEndMs, label).toBeGreaterThanOrEqual(p.timelineStartMs);
    if (i > 0) expect(p.timelineStartMs, label).toBeGreaterThanOrEqual(at(placed, i - 1).timelineStartMs);
  });
  for (const p of placeSongs(timeline.songClips)) expect(p.timelineStartMs, label).toBeGreaterThanOrEqual(0);

  const ir = buildComposition(
    timeline,
    { width: 1920, height: 1080, fps: 30 },
    project.library,
    project.timelineSettings.masterVolume,
  );
  const checked = compositionIrInputSchema.safeParse(ir);
  expect(checked.success ? "ok" : JSON.stringify(checked.error.issues.slice(0, 3)), label).toBe("ok");
  // The native reader takes only whole milliseconds.
  const wholeMs = [
    ir.totalDurationMs,
    ...ir.videoSegments.flatMap((s) => [
      s.timelineStartMs,
      s.timelineEndMs,
      s.sourceStartMs ?? 0,
      s.sourceDurationMs ?? 0,
    ]),
  ];
  wholeMs.push(
    ...ir.audioSegments.flatMap((s) => [
      s.timelineStartMs,
      s.timelineEndMs,
      s.sourceStartMs,
      s.audioParams.fadeInMs,
      s.audioParams.fadeOutMs,
    ]),
  );
  expect(wholeMs.every(Number.isInteger), label).toBe(true);
  for (const s of ir.audioSegments) expect(s.timelineEndMs, label).toBeGreaterThanOrEqual(s.timelineStartMs);
}

describe.each(["match_audio", "fixed_duration"] as const)("random edits in %s", (mode) => {
  it("keep every accepted timeline well formed", () => {
    let accepted = 0;
    for (let seed = 1; seed <= SEQUENCES; seed++) {
      const rnd = seededRandom(seed * 7919 + (mode === "match_audio" ? 1 : 2));
      const project = deepFreeze(randomProject(rnd, mode));
      const context: TimelineOpContext = {
        visualLayoutMode: mode,
        library: project.library,
        defaultPhotoDurationMs: project.timelineSettings.defaultPhotoDurationMs,
        newId: sequentialIds(`s${seed}`),
      };
      let timeline = project.timeline;
      expectWellFormed(timeline, project, `seed ${seed} start`);
      for (let step = 0; step < STEPS; step++) {
        const op = deepFreeze(randomOp(rnd, timeline));
        const label = `seed ${seed} step ${step} ${JSON.stringify(op)}`;
        const result = applyTimelineOpChecked(timeline, op, context);
        if (!result.ok) continue;
        accepted += 1;
        const dispatched = dispatchTimelineOp(timeline, op, context);
        if (dispatched.ok && dispatched.allowSpanMismatch !== true)
          expect(spanMatches(result.timeline, context), label).toBe(true);
        timeline = deepFreeze(result.timeline);
        expectWellFormed(timeline, project, label);
      }
    }
    // The sequences must exercise edits, not only refusals.
    expect(accepted).toBeGreaterThan(SEQUENCES * 5);
  });
});

// --- the automatic layout between edits ------------------------------------

type LayoutStep = "import_photo" | "import_song" | "relayout";

/** What the store does between edits: an import appends, a mode change re-lays. */
function applyLayoutStep(project: Project, step: LayoutStep, n: number): Project {
  if (step === "relayout") return relayoutTimeline(project);
  const asset =
    step === "import_photo"
      ? photoAsset(`new-ph${n}`, `/n/${n}.${n % 2 === 0 ? "png" : "jpg"}`)
      : songAsset(`new-so${n}`, 2000 + n * 700, `/n/${n}.mp3`);
  const withAsset = { ...project, library: [...project.library, asset] };
  return step === "import_photo"
    ? appendImportedClips(withAsset, [], [asset.id])
    : appendImportedClips(withAsset, [asset.id], []);
}

/**
 * Whether a refit can bring the visual track to the music's end at all: some
 * clip is free to change, the free clips' share is at least 1 ms each, and no
 * clip ends up shorter than its own transition (whose overlap would shrink).
 */
function refitReaches(timeline: Timeline, library: Project["library"], protecting: boolean): boolean {
  const clips = timeline.imageClips;
  const s = songTrackLengthMs(timeline.songClips);
  if (clips.length === 0 || s <= 0) return false;
  const free = clips.filter((c) => !isPauseClip(c) && !(protecting && isProtectedDuration(c, library)));
  if (free.length === 0) return false;
  const kept = clips
    .filter((c) => !isPauseClip(c) && protecting && isProtectedDuration(c, library))
    .reduce((sum, c) => sum + c.durationMs, 0);
  const x = clips.slice(0, -1).reduce((sum, c) => sum + effectiveTransitionMs(c.transitionOut), 0);
  if (s + x - kept < free.length) return false;
  return clips.every((c, i) => i === clips.length - 1 || c.durationMs >= effectiveTransitionMs(c.transitionOut));
}

/** The music stops while a pause clip plays, so it ends that much later. */
function musicEndMs(timeline: Timeline): number {
  const pauses = timeline.imageClips.filter(isPauseClip).reduce((sum, c) => sum + c.durationMs, 0);
  return songTrackLengthMs(timeline.songClips) + pauses;
}

describe.each(["match_audio", "fixed_duration"] as const)("random edits and layouts in %s", (mode) => {
  it("end the visual track where the music track ends whenever match_audio refits", () => {
    let refits = 0;
    for (let seed = 1; seed <= SEQUENCES; seed++) {
      const rnd = seededRandom(seed * 104729 + (mode === "match_audio" ? 3 : 4));
      let project = deepFreeze(randomProject(rnd, mode));
      for (let step = 0; step < STEPS; step++) {
        const context: TimelineOpContext = {
          visualLayoutMode: mode,
          library: project.library,
          defaultPhotoDurationMs: project.timelineSettings.defaultPhotoDurationMs,
          newId: sequentialIds(`s${seed}-${step}`),
        };
        if (rnd.chance(0.25)) {
          const kind = rnd.pick(["import_photo", "import_song", "relayout"] as const);
          const next = deepFreeze(applyLayoutStep(project, kind, step));
          const label = `seed ${seed} step ${step} ${kind}`;
          const timeline = next.timeline;
          if (mode === "match_audio" && refitReaches(timeline, next.library, kind === "relayout")) {
            refits += 1;
            expect(effectiveTrackLengthMs(timeline.imageClips), label).toBe(musicEndMs(timeline));
          }
          if (mode === "fixed_duration" && kind === "relayout") {
            for (const clip of timeline.imageClips) {
              const asset = next.library.find((a) => a.id === clip.assetId);
              if (asset?.kind !== "image" || isPauseClip(clip) || clip.usesCustomDuration === true) continue;
              expect(clip.durationMs, `${label} ${asset.path}`).toBe(next.timelineSettings.defaultPhotoDurationMs);
            }
          }
          project = next;
          continue;
        }
        const result = applyTimelineOpChecked(project.timeline, deepFreeze(randomOp(rnd, project.timeline)), context);
        if (result.ok) project = deepFreeze({ ...project, timeline: result.timeline });
      }
    }
    if (mode === "match_audio") expect(refits).toBeGreaterThan(SEQUENCES);
  });
});
