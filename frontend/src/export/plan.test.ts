import { describe, expect, it } from "vitest";
import { buildComposition } from "../composition";
import type { MediaAsset, Timeline } from "../project/types";
import { defaultExportPath, mixdownOutputPath, stemOutputPath } from "./exportPaths";
import { audioSegment, composition, settings } from "./testCompositions";
import { buildExportPlan } from "./plan";
import { STEMS_NEED_SONGS_MESSAGE, collectExportWarnings, validateExport } from "./validation";

describe("export file names", () => {
  it.each([
    [{ lastExportPath: "/a/b/Out.MP4", projectFilePath: null }, "/a/b/my-show.mp4"],
    [{ lastExportPath: "/a/b/", projectFilePath: null }, "/a/b/my-show.mp4"],
    [{ lastExportPath: "/a/b", projectFilePath: "/p/x.slideshow.json" }, "/a/b/my-show.mp4"],
    [{ lastExportPath: "  ", projectFilePath: "/p/x.slideshow.json" }, "/p/my-show.mp4"],
    [{ lastExportPath: "/top.wav", projectFilePath: "/p/x.slideshow.json" }, "/my-show.mp4"],
    [{ lastExportPath: null, projectFilePath: "x.slideshow.json" }, "my-show.mp4"],
    [{ lastExportPath: "C:\\Users\\me\\Out\\", projectFilePath: null }, "C:\\Users\\me\\Out\\my-show.mp4"],
    [{ lastExportPath: "/home/me/odd\\name.mp4", projectFilePath: null }, "/home/me/my-show.mp4"],
  ])("defaults to the folder of %j", (paths, expected) => {
    expect(defaultExportPath({ projectName: "My Show", extension: "mp4", ...paths })).toBe(expected);
  });

  it("is the bare file name without any folder", () => {
    expect(defaultExportPath({ projectName: "", extension: "mp4", lastExportPath: null, projectFilePath: null })).toBe(
      "untitled-project.mp4",
    );
  });

  it.each([
    ["/Users/me/Out/trip.mp4", "song 1/x", "/Users/me/Out/trip-stem-song_1_x.wav", "/Users/me/Out/trip-mixdown.wav"],
    ["C:\\Out\\clip.mp4", "x", "C:\\Out\\clip-stem-x.wav", "C:\\Out\\clip-mixdown.wav"],
    ["trip", "a..b--c", "trip-stem-a_b--c.wav", "trip-mixdown.wav"],
    ["/.hidden", "x", "/.hidden-stem-x.wav", "/.hidden-mixdown.wav"],
    ["/trip.mp4", "x", "/trip-stem-x.wav", "/trip-mixdown.wav"],
    ["/home/me/odd\\name.mp4", "x", "/home/me/odd\\name-stem-x.wav", "/home/me/odd\\name-mixdown.wav"],
  ])("names the siblings of %s", (primary, clipId, stem, mixdown) => {
    expect(stemOutputPath(primary, { clipId })).toBe(stem);
    expect(mixdownOutputPath(primary)).toBe(mixdown);
  });
});

describe("validateExport", () => {
  it("reports only the frame rate when it is 0, even with an empty timeline", () => {
    expect(validateExport(composition(0, []), settings({ fps: 0 }))).toEqual({
      ok: false,
      errors: [{ field: "fps", message: "Frame rate must be a positive number." }],
    });
  });

  it.each([
    [{ presetId: "custom", customWidth: 1921, customHeight: 1080 }, "Custom dimensions must be even numbers."],
    [{ presetId: "custom", customWidth: 1920 }, "Custom preset requires even width and height."],
    [{ presetId: "4k" }, "4K export is not enabled yet."],
  ] as const)("refuses the size of %j", (extra, message) => {
    expect(validateExport(composition(1), settings(extra))).toEqual({
      ok: false,
      errors: [{ field: "presetId", message }],
    });
  });

  it("lists every timeline error in order", () => {
    const empty = { ...composition(0, []), totalDurationMs: 0 };
    expect(validateExport(empty, settings({ outputMode: "separate_av" }))).toEqual({
      ok: false,
      errors: [
        { field: "timeline", message: "Add at least one photo clip before exporting video." },
        { field: "timeline", message: "Add at least one song clip before exporting audio." },
        { field: "timeline", message: "Timeline duration must be greater than zero." },
      ],
    });
  });

  it.each([
    [59, true, []],
    [60, true, ["Large slideshow (60 photo clips). Export may take longer while clips are encoded in batches."]],
    [300, true, ["Large slideshow (300 photo clips). Export may take longer while clips are encoded in batches."]],
    [301, false, []],
  ])("with %i video segments: valid %s, warnings %j", (count, valid, warnings) => {
    const comp = composition(count);
    const result = validateExport(comp, settings());
    expect(result.ok).toBe(valid);
    if (!result.ok) {
      expect(result.errors).toEqual([
        { field: "timeline", message: "Export supports up to 300 photo clips. Remove 1 clip(s) or split the project." },
      ]);
    }
    expect(collectExportWarnings(comp, settings()).map((w) => w.message)).toEqual(warnings);
    expect(collectExportWarnings(comp, settings({ outputMode: "audio_only" }))).toEqual([]);
  });

  it("ignores the visual track for audio only", () => {
    expect(validateExport(composition(0), settings({ outputMode: "audio_only" }))).toEqual({ ok: true });
  });

  it("refuses stems when the only sound comes from video clips", () => {
    const comp = composition(2, [audioSegment("clip-0", { source: "video" })]);
    expect(validateExport(comp, settings({ outputMode: "audio_stems" }))).toEqual({
      ok: false,
      errors: [{ field: "timeline", message: STEMS_NEED_SONGS_MESSAGE }],
    });
    expect(validateExport(comp, settings({ outputMode: "audio_only" }))).toEqual({ ok: true });
  });
});

describe("buildExportPlan", () => {
  const P = "/out/trip.mp4";

  it("makes one sized video job for muxed and video-only output", () => {
    const comp = composition(2);
    for (const mode of ["muxed", "video_only"] as const) {
      const result = buildExportPlan(
        comp,
        settings({ outputMode: mode, presetId: "custom", customWidth: 640, customHeight: 360 }),
        P,
      );
      expect(result.ok && result.plan.jobs).toEqual([
        {
          kind: mode,
          width: 640,
          height: 360,
          fps: 30,
          outputPath: P,
          ir: { ...comp, canvas: { width: 640, height: 360, fps: 30 } },
        },
      ]);
    }
  });

  it("sends the whole composition unchanged with audio jobs", () => {
    const comp = composition(2);
    const result = buildExportPlan(comp, settings({ outputMode: "audio_only" }), "/out/mix.wav");
    expect(result.ok && result.plan.jobs).toEqual([{ kind: "audio_only", outputPath: "/out/mix.wav", ir: comp }]);
  });

  it("writes each song's stem once, in either stem mode", () => {
    const pieces = [
      audioSegment("song-1"),
      audioSegment("clip-1", { source: "video" }),
      audioSegment("song-1", { timelineStartMs: 2000 }),
      audioSegment("song-2"),
      audioSegment("song-1", { timelineStartMs: 4000 }),
    ];
    const comp = composition(3, pieces);
    const stems = buildExportPlan(comp, settings({ outputMode: "audio_stems" }), P);
    expect(stems.ok && stems.plan.jobs.map((j) => [j.kind, j.clipId, j.outputPath])).toEqual([
      ["audio_stem", "song-1", "/out/trip-stem-song-1.wav"],
      ["audio_stem", "song-2", "/out/trip-stem-song-2.wav"],
    ]);
    const separate = buildExportPlan(comp, settings({ outputMode: "separate_av" }), P);
    expect(separate.ok && separate.plan.jobs.map((j) => [j.kind, j.clipId, j.outputPath])).toEqual([
      ["video_only", undefined, P],
      ["audio_stem", "song-1", "/out/trip-stem-song-1.wav"],
      ["audio_stem", "clip-1", "/out/trip-stem-clip-1.wav"],
      ["audio_stem", "song-2", "/out/trip-stem-song-2.wav"],
      ["audio_only", undefined, "/out/trip-mixdown.wav"],
    ]);
  });

  it("gives two songs and a video four jobs in separate A/V", () => {
    const comp = composition(2, [audioSegment("a"), audioSegment("b")]);
    const result = buildExportPlan(comp, settings({ outputMode: "separate_av" }), P);
    expect(result.ok && result.plan.jobs).toHaveLength(4);
  });

  it("returns the validation errors", () => {
    expect(buildExportPlan(composition(0), settings(), P)).toEqual({
      ok: false,
      errors: [{ field: "timeline", message: "Add at least one photo clip before exporting video." }],
    });
  });
});

describe("plans of a built composition", () => {
  const library: MediaAsset[] = [
    { id: "p", kind: "image", path: "/m/p.jpg", fingerprint: "", status: "ready", probe: { width: 400, height: 300 } },
    {
      id: "v",
      kind: "video",
      path: "/m/v.mp4",
      fingerprint: "",
      status: "ready",
      probe: { width: 640, height: 360, durationMs: 1000, hasAudioStream: true },
    },
    { id: "s", kind: "song", path: "/m/s.mp3", fingerprint: "", status: "ready", probe: { durationMs: 10000 } },
  ];
  const timeline: Timeline = {
    frameRate: 30,
    songClips: [{ id: "song-1", assetId: "s", durationMs: 6000 }],
    imageClips: [
      { id: "c1", assetId: "p", durationMs: 2000 },
      { id: "c2", assetId: "v", durationMs: 1000, pauseMusic: true },
      { id: "c3", assetId: "p", durationMs: 2000 },
    ],
  };
  const comp = buildComposition(timeline, { width: 1920, height: 1080, fps: 30 }, library, 1);

  it("writes a song that pauses around a video clip as one stem", () => {
    expect(comp.audioSegments.filter((s) => s.clipId === "song-1").length).toBeGreaterThan(1);
    const stems = buildExportPlan(comp, settings({ outputMode: "audio_stems" }), "/out/show.wav");
    expect(stems.ok && stems.plan.jobs.map((j) => j.outputPath)).toEqual(["/out/show-stem-song-1.wav"]);
    const separate = buildExportPlan(comp, settings({ outputMode: "separate_av" }), "/out/show.mp4");
    expect(separate.ok && separate.plan.jobs.map((j) => [j.kind, j.outputPath])).toEqual([
      ["video_only", "/out/show.mp4"],
      ["audio_stem", "/out/show-stem-song-1.wav"],
      ["audio_stem", "/out/show-stem-c2.wav"],
      ["audio_only", "/out/show-mixdown.wav"],
    ]);
  });
});
