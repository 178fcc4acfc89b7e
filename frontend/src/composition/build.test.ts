// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ImageClip, MediaAsset } from "../project/types";
import { deepFreeze } from "../test/freeze";
import { cut, dissolve, image, photoAsset, song, songAsset, timelineOf, videoAsset } from "../test/fixtures";
import { buildComposition, musicMap, pauseRampMs, songSegments } from "./build";
import { compositionCanvasFor } from "./canvas";
import { compositionIrInputSchema } from "./schema";
import { at } from "../utils/at";

const canvas = deepFreeze({ width: 1920, height: 1080, fps: 30 });

describe("placement", () => {
  it("overlaps clips by their outgoing transitions", () => {
    const timeline = deepFreeze(
      timelineOf(
        [],
        [
          image("a", 3334, { transitionOut: dissolve(500) }),
          image("b", 3334, { transitionOut: dissolve(500) }),
          image("c", 3333, { transitionOut: dissolve(500) }),
        ],
      ),
    );
    const ir = buildComposition(timeline, canvas);
    expect(ir.videoSegments.map((s) => [s.timelineStartMs, s.timelineEndMs])).toEqual([
      [0, 3334],
      [2834, 6168],
      [5668, 9001],
    ]);
    expect(at(ir.videoSegments, 2).transitionOut).toEqual(dissolve(500));
    expect(ir.totalDurationMs).toBe(9001);
  });

  it("overlaps nothing for a 0 ms dissolve", () => {
    const ir = buildComposition(
      deepFreeze(timelineOf([], [image("a", 1000, { transitionOut: dissolve(0) }), image("b", 1000)])),
      canvas,
    );
    expect(at(ir.videoSegments, 1).timelineStartMs).toBe(1000);
  });

  it("never starts a clip before the one it follows", () => {
    const ir = buildComposition(
      deepFreeze(timelineOf([], [image("a", 200, { transitionOut: dissolve(500) }), image("b", 1000)])),
      canvas,
    );
    expect(ir.videoSegments.map((s) => [s.timelineStartMs, s.timelineEndMs])).toEqual([
      [0, 200],
      [0, 1000],
    ]);
    expect(ir.totalDurationMs).toBe(1000);
  });

  it("gives the short form without a library and the full form with one", () => {
    const timeline = deepFreeze(
      timelineOf([], [image("v", 2000, { assetId: "vid", sourceStartMs: 700 }), image("p", 1000, { assetId: "ph" })]),
    );
    const short = buildComposition(timeline, canvas);
    expect(short.videoSegments[0]).toEqual({
      clipId: "v",
      assetId: "vid",
      timelineStartMs: 0,
      timelineEndMs: 2000,
      transform: expect.objectContaining({ mode: "kenBurns" }),
    });
    const full = buildComposition(timeline, canvas, deepFreeze([videoAsset("vid", 9000), photoAsset("ph")]));
    expect(full.videoSegments[0]).toEqual({
      clipId: "v",
      assetId: "vid",
      timelineStartMs: 0,
      timelineEndMs: 2000,
      transform: { mode: "static", static: { scale: 1, panX: 0.5, panY: 0.5 } },
      sourceDurationMs: 9000,
      sourceStartMs: 700,
    });
    expect(full.videoSegments[1]).toMatchObject({ transform: { mode: "kenBurns" }, sourceStartMs: 0 });
    expect(full.videoSegments[1]).not.toHaveProperty("sourceDurationMs");
  });

  it("gives an empty composition for an empty timeline", () => {
    expect(buildComposition(timelineOf([], []), canvas)).toEqual({
      totalDurationMs: 0,
      canvas,
      videoSegments: [],
      audioSegments: [],
      masterGain: 1,
    });
  });

  it.each([
    [1.3, 1],
    [-0.2, 0],
    [0.4, 0.4],
  ])("limits master volume %d to %d", (volume, gain) => {
    expect(buildComposition(timelineOf([], []), canvas, [], volume).masterGain).toBe(gain);
  });
});

describe("music", () => {
  it("plays the songs end to end when nothing pauses them", () => {
    const timeline = deepFreeze(
      timelineOf(
        [
          song("s1", 3000, { audioParams: { fadeInMs: 5000, fadeOutMs: 100, gain: 2 } }),
          song("s2", 4000, { sourceStartMs: 10, transitionOut: cut() }),
        ],
        [image("p", 1000)],
      ),
    );
    const ir = buildComposition(timeline, canvas);
    expect(ir.audioSegments).toEqual([
      {
        clipId: "s1",
        assetId: "a-s1",
        timelineStartMs: 0,
        timelineEndMs: 3000,
        sourceStartMs: 0,
        audioParams: { fadeInMs: 3000, fadeOutMs: 100, gain: 1 },
        source: "song",
      },
      {
        clipId: "s2",
        assetId: "a-s2",
        timelineStartMs: 3000,
        timelineEndMs: 7000,
        sourceStartMs: 10,
        audioParams: { fadeInMs: 0, fadeOutMs: 0, gain: 1 },
        source: "song",
        transitionOut: cut(),
      },
    ]);
    expect(ir.totalDurationMs).toBe(7000);
  });

  const pauseTrack = (): ImageClip[] => [
    image("A", 3000, { transitionOut: dissolve(500) }),
    image("P", 4000, { pauseMusic: true, transitionOut: cut() }),
    image("B", 3000, { transitionOut: cut() }),
  ];

  it("maps the music around a pause clip", () => {
    expect(
      musicMap(deepFreeze(pauseTrack())).map((s) => [
        s.visualStartMs,
        s.visualEndMs,
        s.songStartMs,
        s.songEndMs,
        s.gainStart,
        s.gainEnd,
      ]),
    ).toEqual([
      [0, 2500, 0, 2500, 1, 1],
      [2500, 3000, 2500, 3000, 1, 0],
      [3000, 6000, 3000, 3000, 0, 0],
      [6000, 6500, 3000, 3500, 0, 1],
      [6500, 9500, 3500, 6500, 1, 1],
    ]);
  });

  it("cuts one song into pieces around the pause", () => {
    const songs = deepFreeze([
      song("s", 10000, { sourceStartMs: 2000, audioParams: { fadeInMs: 1000, fadeOutMs: 700 } }),
    ]);
    const pieces = songSegments(deepFreeze(pauseTrack()), songs);
    expect(
      pieces.map((p) => [
        p.timelineStartMs,
        p.timelineEndMs,
        p.sourceStartMs,
        p.audioParams.fadeInMs,
        p.audioParams.fadeOutMs,
      ]),
    ).toEqual([
      [0, 2500, 2000, 1000, 0],
      [2500, 3000, 4500, 0, 500],
      [6000, 6500, 5000, 500, 0],
      [6500, 9500, 5500, 0, 0],
    ]);
    expect(pieces.every((p) => p.audioParams.gain === 1)).toBe(true);
  });

  it.each([
    [800, 400],
    [999, 499],
    [1000, 500],
    [5000, 500],
  ])("ramps a pause clip of %d ms by %d ms", (length, ramp) => {
    expect(pauseRampMs(length)).toBe(ramp);
  });

  it("keeps the ramps inside the visible part of a short pause clip", () => {
    const spans = musicMap(
      deepFreeze([image("P", 600, { pauseMusic: true, transitionOut: dissolve(500) }), image("B", 1000)]),
    );
    expect(spans.slice(0, 3).map((s) => [s.visualStartMs, s.visualEndMs])).toEqual([
      [0, 50],
      [50, 50],
      [50, 100],
    ]);
    for (const span of spans) expect(span.visualEndMs).toBeGreaterThanOrEqual(span.visualStartMs);
  });

  it("crosses from one song to the next inside a span", () => {
    const clips = deepFreeze([image("A", 3000), image("P", 2000, { pauseMusic: true })]);
    const pieces = songSegments(clips, deepFreeze([song("s1", 2000), song("s2", 2000, { sourceStartMs: 300 })]));
    expect(pieces.slice(0, 2).map((p) => [p.clipId, p.timelineStartMs, p.timelineEndMs, p.sourceStartMs])).toEqual([
      ["s1", 0, 2000, 0],
      ["s2", 2000, 3000, 300],
    ]);
  });
});

describe("video soundtracks", () => {
  const library: MediaAsset[] = deepFreeze([
    photoAsset("ph"),
    videoAsset("snd", 9000, { sound: true }),
    videoAsset("mute", 9000),
    songAsset("song", 9000),
  ]);

  it("fades a soundtrack with the transitions around it", () => {
    const timeline = deepFreeze(
      timelineOf(
        [],
        [
          image("p", 2000, { assetId: "ph", transitionOut: dissolve(500) }),
          image("v", 3000, { assetId: "snd", volume: 0.5, transitionOut: { type: "wipe", durationMs: 800 } }),
          image("q", 2000, { assetId: "ph" }),
        ],
      ),
    );
    const ir = buildComposition(timeline, canvas, library);
    expect(ir.audioSegments).toEqual([
      {
        clipId: "v",
        assetId: "snd",
        timelineStartMs: 1500,
        timelineEndMs: 4500,
        sourceStartMs: 0,
        audioParams: { fadeInMs: 500, fadeOutMs: 800, gain: 0.5 },
        source: "video",
      },
    ]);
    const first = buildComposition(deepFreeze(timelineOf([], [image("v", 3000, { assetId: "snd" })])), canvas, library);
    expect(at(first.audioSegments, 0).audioParams).toEqual({ fadeInMs: 0, fadeOutMs: 0, gain: 1 });
  });

  it("gives none for a silent or empty video, or without a library", () => {
    const timeline = deepFreeze(
      timelineOf([], [image("m", 3000, { assetId: "mute" }), image("z", 0, { assetId: "snd" })]),
    );
    expect(buildComposition(timeline, canvas, library).audioSegments).toEqual([]);
    expect(
      buildComposition(deepFreeze(timelineOf([], [image("v", 3000, { assetId: "snd" })])), canvas).audioSegments,
    ).toEqual([]);
  });

  it("puts a song ahead of a soundtrack that starts with it, and keeps a pause clip's sound", () => {
    const timeline = deepFreeze(
      timelineOf(
        [song("s", 5000, { assetId: "song" })],
        [image("v", 3000, { assetId: "snd", pauseMusic: true }), image("p", 3000, { assetId: "ph" })],
      ),
    );
    const ir = buildComposition(timeline, canvas, library);
    expect(ir.audioSegments.map((s) => [s.source, s.clipId, s.timelineStartMs])).toEqual([
      ["song", "s", 0],
      ["video", "v", 0],
      ["song", "s", 2500],
      ["song", "s", 3000],
    ]);
    expect(compositionIrInputSchema.safeParse(ir).success).toBe(true);
  });
});

describe("compositionCanvasFor", () => {
  it.each([
    [
      { presetId: "1080p" as const, fps: 30 },
      { width: 1920, height: 1080, fps: 30 },
    ],
    [
      { presetId: "4k" as const, fps: 60 },
      { width: 1920, height: 1080, fps: 60 },
    ],
    [
      { presetId: "custom" as const, fps: 25, customWidth: 1280, customHeight: 720 },
      { width: 1280, height: 720, fps: 25 },
    ],
    [
      { presetId: "custom" as const, fps: 25, customWidth: 1281, customHeight: 720 },
      { width: 1920, height: 1080, fps: 25 },
    ],
  ])("%j", (settings, canvas) => {
    expect(compositionCanvasFor({ outputMode: "muxed", destinationPath: null, ...settings })).toEqual(canvas);
  });
});
