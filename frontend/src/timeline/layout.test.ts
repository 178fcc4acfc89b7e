// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { MediaAsset, Project } from "../project/types";
import { deepFreeze } from "../test/freeze";
import {
  cut,
  dissolve,
  fade,
  image,
  photoAsset,
  projectWith,
  sequentialIds,
  song,
  songAsset,
  videoAsset,
} from "../test/fixtures";
import {
  appendImportedClips,
  buildInitialTimeline,
  refitImageClips,
  relayoutTimeline,
  resetClipDurations,
  splitEvenly,
} from "./layout";
import { effectiveTrackLengthMs, musicSpanMs, placeClips } from "./model";
import { orderImageClips } from "./order";
import { trimSongsToSpan, validateSourceRange } from "./songTrim";
import { at } from "../utils/at";

function settings(mode: "match_audio" | "fixed_duration", defaultPhotoDurationMs = 6000) {
  return { timelineSettings: { visualLayoutMode: mode, defaultPhotoDurationMs, masterVolume: 1 } };
}

const layout = (library: MediaAsset[], patch: Partial<Project> = {}) =>
  buildInitialTimeline(deepFreeze(projectWith(library, patch)), sequentialIds()).timeline;

describe("splitEvenly", () => {
  it.each([
    [10001, 3, [3334, 3334, 3333]],
    [9, 3, [3, 3, 3]],
    [5, 0, []],
    [2, 4, [1, 1, 0, 0]],
  ])("%d in %d parts", (total, n, parts) => {
    expect(splitEvenly(total, n)).toEqual(parts);
  });
});

describe("initial layout", () => {
  it("spreads one song over three photos so the track lasts exactly as long", () => {
    const t = layout([photoAsset("p1"), photoAsset("p2"), photoAsset("p3"), songAsset("s", 9001)]);
    expect(t.imageClips.map((c) => c.durationMs)).toEqual([3334, 3334, 3333]);
    expect(t.imageClips.map((c) => c.transitionOut)).toEqual([dissolve(500), dissolve(500), cut()]);
    expect(effectiveTrackLengthMs(t.imageClips)).toBe(9001);
    expect(t.songClips).toEqual([{ id: "id-1", assetId: "s", durationMs: 9001, transitionOut: cut() }]);
  });

  it("gives a single photo the whole song", () => {
    const t = layout([photoAsset("p1"), songAsset("s", 9001)]);
    expect(t.imageClips.map((c) => [c.durationMs, c.transitionOut])).toEqual([[9001, cut()]]);
  });

  it("shrinks the dissolves when the music is too short for them", () => {
    const t = layout([photoAsset("p1"), photoAsset("p2"), photoAsset("p3"), songAsset("s", 900)]);
    expect(t.imageClips.map((c) => c.transitionOut)).toEqual([dissolve(300), dissolve(300), cut()]);
    expect(t.imageClips.every((c) => c.durationMs >= (c.transitionOut?.durationMs ?? 0))).toBe(true);
    expect(effectiveTrackLengthMs(t.imageClips)).toBe(900);
  });

  it.each([
    ["match_audio without songs", settings("match_audio", 4000)],
    ["fixed_duration", settings("fixed_duration", 4000)],
  ])("uses the default photo length and video lengths in %s", (_label, patch) => {
    const library = [photoAsset("p1"), videoAsset("v1", 12345)];
    if (_label === "fixed_duration") library.push(songAsset("s", 60000));
    const t = layout(library, patch);
    expect(t.imageClips.map((c) => c.durationMs)).toEqual([4000, 12345]);
  });

  it("leaves out failed, missing and empty media", () => {
    const t = layout([
      photoAsset("bad", "/m/bad.jpg", { status: "probe_failed" }),
      photoAsset("gone", "/m/gone.jpg", { status: "missing" }),
      songAsset("silent", 0),
      videoAsset("empty", 0),
      photoAsset("ok"),
    ]);
    expect(t.imageClips.map((c) => c.assetId)).toEqual(["ok"]);
    expect(t.songClips).toEqual([]);
  });

  it("returns the project unchanged when nothing is usable", () => {
    const project = deepFreeze(projectWith([songAsset("s", 0)]));
    expect(buildInitialTimeline(project)).toBe(project);
  });

  it("orders by locale file name in the first layout and by code units when appending", () => {
    const names = ["b.jpg", "A.jpg", "z.jpg", "é.jpg"];
    const library = names.map((n, i) => photoAsset(`p${i}`, `/m/${n}`));
    const initial = layout(library, settings("fixed_duration"));
    expect(initial.imageClips.map((c) => c.assetId)).toEqual(["p1", "p0", "p3", "p2"]);

    const start = projectWith([photoAsset("first", "/m/0.jpg"), ...library], {
      ...settings("fixed_duration"),
      timeline: { frameRate: 60, songClips: [], imageClips: [image("c0", 1000, { assetId: "first" })] },
    });
    const appended = appendImportedClips(deepFreeze(start), [], ["p0", "p1", "p2", "p3"], sequentialIds()).timeline;
    expect(appended.imageClips.map((c) => c.assetId)).toEqual(["first", "p1", "p0", "p2", "p3"]);
  });
});

describe("appending imported clips", () => {
  it("links a new song in and always ends the music with a cut", () => {
    const project = projectWith([songAsset("old", 5000), songAsset("new", 7000, "/m/new.mp3")], {
      timeline: {
        frameRate: 60,
        songClips: [song("s0", 5000, { assetId: "old", transitionOut: cut() })],
        imageClips: [],
      },
    });
    const t = appendImportedClips(deepFreeze(project), ["new"], [], sequentialIds()).timeline;
    expect(t.songClips.map((s) => [s.assetId, s.transitionOut])).toEqual([
      ["old", fade(1000)],
      ["new", cut()],
    ]);
  });

  it("leaves a final pause clip's transition alone and refits to the music", () => {
    const library = [videoAsset("v", 4000, { sound: true }), photoAsset("p", "/m/p.jpg"), songAsset("s", 20000)];
    const project = projectWith(library, {
      timeline: {
        frameRate: 60,
        songClips: [song("s0", 20000, { assetId: "s" })],
        imageClips: [image("c0", 4000, { assetId: "v", pauseMusic: true, transitionOut: cut() })],
      },
    });
    const t = appendImportedClips(deepFreeze(project), [], ["p"], sequentialIds()).timeline;
    expect(t.imageClips[0]).toEqual(project.timeline.imageClips[0]);
    expect(t.imageClips[1]).toMatchObject({ assetId: "p", durationMs: 20000, transitionOut: cut() });
  });
});

describe("refits", () => {
  it("splits evenly without a library, the transitions added back", () => {
    const clips = deepFreeze([image("a", 1), image("b", 1, { transitionOut: dissolve(500) }), image("c", 1)]);
    expect(refitImageClips(clips, 9000).map((c) => c.durationMs)).toEqual([3167, 3167, 3166]);
    expect(refitImageClips(clips.slice(0, 1), 9000).map((c) => c.durationMs)).toEqual([9000]);
  });

  it("protects custom lengths with a library, raising free clips to 1 ms", () => {
    const library = [photoAsset("a-c"), photoAsset("a-f1"), photoAsset("a-f2")];
    const clips = deepFreeze([image("c", 5000, { usesCustomDuration: true }), image("f1", 10), image("f2", 10)]);
    expect(refitImageClips(clips, 1000, library).map((c) => c.durationMs)).toEqual([5000, 1, 1]);
    const free = deepFreeze([image("f1", 10), image("f2", 10)]);
    expect(refitImageClips(free, 0, library).map((c) => c.durationMs)).toEqual([0, 0]);
  });

  it("gives a lone free clip beside a pause clip its transition back", () => {
    const clips = deepFreeze([image("a", 1, { transitionOut: dissolve(100) }), image("p", 400, { pauseMusic: true })]);
    const refitted = refitImageClips(clips, 23600);
    expect(refitted.map((c) => c.durationMs)).toEqual([23700, 400]);
    expect(effectiveTrackLengthMs(refitted)).toBe(23600 + 400);
  });

  it("keeps pause clips and never places a clip before the previous one", () => {
    const clips = deepFreeze([
      image("a", 100, { transitionOut: dissolve(500) }),
      image("p", 3000, { pauseMusic: true }),
      image("b", 100),
    ]);
    const refitted = refitImageClips(clips, 200);
    expect(at(refitted, 1).durationMs).toBe(3000);
    const placed = placeClips(refitted);
    for (let i = 1; i < placed.length; i++)
      expect(at(placed, i).timelineStartMs).toBeGreaterThanOrEqual(at(placed, i - 1).timelineStartMs);
  });

  it("resets durations by kind and respects the user's choices", () => {
    const library = [
      photoAsset("a-p"),
      photoAsset("a-c"),
      videoAsset("a-v", 7000),
      videoAsset("a-t", 7000),
      photoAsset("a-pause"),
    ];
    const project = projectWith(library, {
      ...settings("fixed_duration", 3000),
      timeline: {
        frameRate: 60,
        songClips: [],
        imageClips: [
          image("p", 1),
          image("c", 1, { usesCustomDuration: true }),
          image("v", 1),
          image("t", 1, { sourceStartMs: 500 }),
          image("pause", 1, { pauseMusic: true }),
          image("gone", 1),
        ],
      },
    });
    const reset = resetClipDurations(deepFreeze(project)).timeline.imageClips.map((c) => c.durationMs);
    expect(reset).toEqual([3000, 1, 7000, 1, 1, 1]);
    expect(relayoutTimeline(deepFreeze(project)).timeline.imageClips.map((c) => c.durationMs)).toEqual(reset);
  });

  it("refits to the music track after switching to match_audio", () => {
    const library = [photoAsset("a-p1"), photoAsset("a-p2"), songAsset("s", 10000)];
    const project = projectWith(library, {
      timeline: {
        frameRate: 60,
        songClips: [song("s0", 10000, { assetId: "s", transitionOut: cut() })],
        imageClips: [image("p1", 1, { transitionOut: dissolve(500) }), image("p2", 1)],
      },
    });
    expect(relayoutTimeline(deepFreeze(project)).timeline.imageClips.map((c) => c.durationMs)).toEqual([5250, 5250]);
  });

  // The pictures end where the songs on the track end, not where their files do.
  const trimmedOrRemoved = {
    "a trimmed song": [song("s0", 4000, { assetId: "s", transitionOut: cut() })],
    "a removed song": [song("s1", 6000, { assetId: "t", transitionOut: cut() })],
  };
  it.each(Object.entries(trimmedOrRemoved))("fits the visual track to the music track with %s", (_, songClips) => {
    const library = [photoAsset("p1"), photoAsset("p2"), songAsset("s", 10000), songAsset("t", 6000)];
    const project = projectWith(library, {
      timeline: {
        frameRate: 60,
        songClips,
        imageClips: [
          image("c1", 1, { assetId: "p1", transitionOut: dissolve(500) }),
          image("c2", 1, { assetId: "p2" }),
        ],
      },
    });
    const end = songClips.reduce((sum, s) => sum + s.durationMs, 0);
    const relaid = relayoutTimeline(deepFreeze(project)).timeline;
    expect(effectiveTrackLengthMs(relaid.imageClips)).toBe(end);
    const appended = appendImportedClips(
      deepFreeze({ ...project, library: [...library, photoAsset("p3")] }),
      [],
      ["p3"],
      sequentialIds(),
    ).timeline;
    expect(effectiveTrackLengthMs(appended.imageClips)).toBe(end);
  });

  it("leaves the clips alone in match_audio when no song is on the track", () => {
    const library = [photoAsset("a-p1"), photoAsset("a-p2"), songAsset("s", 10000)];
    const imageClips = [image("p1", 1, { transitionOut: dissolve(500) }), image("p2", 1)];
    const project = projectWith(library, { timeline: { frameRate: 60, songClips: [], imageClips } });
    expect(relayoutTimeline(deepFreeze(project)).timeline.imageClips).toEqual(imageClips);
  });

  it.each(["/m/a.jpg", "/m/b.JPEG", "/m/c.png", "/m/d.PNG"])("gives the still %s the fixed photo duration", (path) => {
    const library = [photoAsset("a", path), songAsset("s", 10000)];
    const project = projectWith(library, {
      ...settings("fixed_duration", 2500),
      timeline: {
        frameRate: 60,
        songClips: [song("s0", 10000, { assetId: "s", transitionOut: cut() })],
        imageClips: [image("c", 10000, { assetId: "a" })],
      },
    });
    expect(relayoutTimeline(deepFreeze(project)).timeline.imageClips.map((c) => c.durationMs)).toEqual([2500]);
    const appended = appendImportedClips(
      deepFreeze({ ...project, library: [...library, photoAsset("b", path.replace("/m/", "/n/"))] }),
      [],
      ["b"],
      sequentialIds(),
    ).timeline;
    expect(appended.imageClips.map((c) => c.durationMs)).toEqual([10000, 2500]);
  });
});

describe("trimSongsToSpan", () => {
  const songs = deepFreeze([song("a", 4000), song("b", 5000)]);
  it.each([
    [
      6000,
      [
        [4000, undefined],
        [2000, { fadeInMs: 0, fadeOutMs: 2000 }],
      ],
    ],
    [4000, [[4000, { fadeInMs: 0, fadeOutMs: 2000 }]]],
    [
      12000,
      [
        [4000, undefined],
        [5000, { fadeInMs: 0, fadeOutMs: 2000 }],
      ],
    ],
    [1000, [[1000, { fadeInMs: 0, fadeOutMs: 1000 }]]],
  ])("to %d ms", (span, expected) => {
    const result = trimSongsToSpan(songs, span);
    expect(result.ok && result.songClips.map((s) => [s.durationMs, s.audioParams])).toEqual(expected);
  });

  it("keeps the song's own fade-out and gain", () => {
    const own = deepFreeze([song("a", 4000, { audioParams: { fadeInMs: 3000, fadeOutMs: 700, gain: 0.3 } })]);
    const result = trimSongsToSpan(own, 2500);
    expect(result.ok && at(result.songClips, 0).audioParams).toEqual({ fadeInMs: 2500, fadeOutMs: 700, gain: 0.3 });
  });

  it("refuses an empty span and accepts an empty track", () => {
    expect(trimSongsToSpan(songs, 0)).toEqual({ ok: false, reason: "Cannot trim audio to an empty image span" });
    expect(trimSongsToSpan([], 100)).toEqual({ ok: true, songClips: [] });
  });
});

describe("validateSourceRange", () => {
  it.each([
    [1000, 4000, 4500, "Trim exceeds the source media duration"],
    [1000, 3500, 4500, null],
    [1000, 4000, null, null],
    [-1, 10, null, "Source start must be a non-negative number"],
    [0, Number.NaN, null, "Duration must be a non-negative number"],
  ])("(%d, %d, %j)", (start, duration, source, reason) => {
    expect(validateSourceRange(start, duration, source)).toBe(reason);
  });
});

describe("orderImageClips", () => {
  const library = [
    photoAsset("a-1", "/m/b.jpg", { tags: ["zoo"] }),
    photoAsset("a-2", "/m/a.jpg"),
    photoAsset("a-3", "/m/c.jpg", { tags: ["park", "Beach"] }),
    photoAsset("a-4", "/m/d.jpg"),
  ];
  const clips = deepFreeze([image("1", 1), image("2", 1), image("3", 1), image("4", 1)]);
  it.each([
    ["filename", "asc", ["2", "1", "3", "4"]],
    ["filename", "desc", ["4", "3", "1", "2"]],
    ["tag", "asc", ["3", "1", "2", "4"]],
    ["tag", "desc", ["4", "2", "1", "3"]],
  ] as const)("by %s %s", (sortBy, direction, ids) => {
    expect(orderImageClips(clips, library, sortBy, direction).map((c) => c.id)).toEqual(ids);
  });

  it("counts pause clips out of the music span", () => {
    expect(
      musicSpanMs([
        image("a", 3000, { transitionOut: dissolve(500) }),
        image("p", 4000, { pauseMusic: true }),
        image("b", 3000),
      ]),
    ).toBe(5500);
  });
});
