// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deepFreeze } from "../test/freeze";
import { fixedClock } from "../test/fixtures";
import { newProjectDocument } from "./document";
import { CORRUPT_JSON_MESSAGE, parseProjectFile, serializeProjectFile } from "./file";
import { migrateZoomIndex } from "./migration";
import type { Project } from "./types";
import { at } from "../utils/at";

const ID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

function baseFile(version: number, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    version,
    id: ID,
    name: "Trip",
    createdAt: "2024-02-29T10:00Z",
    updatedAt: "2024-03-01T10:00:00.5Z",
    mediaRoots: { imagesDir: null, songsDir: "/music" },
    library: [
      {
        id: "p",
        kind: "image",
        path: "/m/p.jpg",
        fingerprint: "/m/p.jpg|10|0",
        status: "ready",
        probe: { width: 4000, height: 3000 },
      },
      { id: "np", kind: "image", path: "/m/np.jpg", fingerprint: "/m/np.jpg|10|0", status: "ready" },
    ],
    timeline: { frameRate: 30, songClips: [], imageClips: [] },
    exportSettings: { presetId: "1080p", outputMode: "muxed", fps: 30, destinationPath: null },
    previewSettings: { maxLongEdgePx: 1280, timelineZoomScaleVersion: 2, timelineZoomIndex: 4 },
    ...extra,
  };
}

function withClips(version: number, clips: unknown[]): string {
  const file = baseFile(version);
  (file.timeline as { imageClips: unknown[] }).imageClips = clips;
  return JSON.stringify(file);
}

function parsed(text: string): Project {
  const result = parseProjectFile(text);
  if (!result.ok) throw new Error(result.error.message);
  return result.project;
}

const staticAt = (scale: number) => ({ mode: "static", static: { scale, panX: 0.3, panY: 0.5 } });

describe("migration of older files", () => {
  it.each([
    ["v1, fit absent: scaled by the cover scale", 1, { ...staticAt(1) }, 4 / 3],
    ["v1, fit cover", 1, { ...staticAt(1), fit: "cover" }, 4 / 3],
    ["v1, fit contain: unchanged", 1, { ...staticAt(1.2), fit: "contain" }, 1.2],
    ["v2, contain near cover: divided by it", 2, { ...staticAt(1.3), fit: "contain" }, 0.975],
    ["v2, contain below 0.95 of cover: kept", 2, { ...staticAt(1.2), fit: "contain" }, 1.2],
    ["v2, contain below 1: raised to 1", 2, { ...staticAt(0.8), fit: "contain" }, 1],
  ])("%s", (_label, version, transform, scale) => {
    const project = parsed(withClips(version, [{ id: "c", assetId: "p", durationMs: 1000, transform }]));
    const t = at(project.timeline.imageClips, 0).transform!;
    expect(project.version).toBe(3);
    expect(t.static!.scale).toBeCloseTo(scale, 10);
    expect(t.static!.panX).toBe(0.3);
    expect(t.fit).toBeUndefined();
  });

  it("converts only the keyframes of the current mode", () => {
    const transform = {
      mode: "kenBurns",
      static: { scale: 1, panX: 0.5, panY: 0.5 },
      kenBurns: {
        from: { scale: 1, panX: 0.5, panY: 0.5 },
        to: { scale: 1.5, panX: 0.5, panY: 0.5 },
        easing: "linear",
      },
    };
    const t = at(
      parsed(withClips(1, [{ id: "c", assetId: "p", durationMs: 1000, transform }])).timeline.imageClips,
      0,
    ).transform!;
    expect(t.static!.scale).toBe(1);
    expect(t.kenBurns!.from.scale).toBeCloseTo(4 / 3);
    expect(t.kenBurns!.to.scale).toBeCloseTo(2);
  });

  it("treats a photo turned a quarter as a portrait picture", () => {
    const clip = { id: "c", assetId: "p", durationMs: 1000, transform: { ...staticAt(1), rotationDegrees: 90 } };
    const t = at(parsed(withClips(1, [clip])).timeline.imageClips, 0).transform!;
    // 3000×4000 against 1920×1080: 0.64 / 0.27 … = 2.370…
    expect(t.static!.scale).toBeCloseTo(1920 / 3000 / (1080 / 4000));
    expect(t.rotationDegrees).toBe(90);
  });

  it.each([
    ["an unprobed asset", "np"],
    ["a missing asset", "gone"],
  ])("leaves the framing of a clip with %s alone", (_label, assetId) => {
    const clip = { id: "c", assetId, durationMs: 1000, transform: { ...staticAt(1), fit: "contain" } };
    const t = at(parsed(withClips(2, [clip])).timeline.imageClips, 0).transform!;
    expect(t.static!.scale).toBe(1);
    expect(t.fit).toBe("contain");
  });

  it("keeps a cover fit in memory and drops it on save", () => {
    const project = parsed(
      withClips(2, [{ id: "c", assetId: "p", durationMs: 1000, transform: { ...staticAt(1), fit: "cover" } }]),
    );
    expect(at(project.timeline.imageClips, 0).transform!.fit).toBe("cover");
    expect(serializeProjectFile(project, fixedClock())).not.toContain('"fit"');
  });

  it.each([
    ["zero insets with a crop flag: both removed", { left: 0, right: 0, top: 0, bottom: 0 }, true, undefined],
    ["non-zero insets: crop switched on", { left: 0.1, right: 0, top: 0, bottom: 0 }, undefined, true],
  ])("%s", (_label, insets, cropEnabled, expectedCrop) => {
    const transform = { ...staticAt(1), viewportInsets: insets, ...(cropEnabled === undefined ? {} : { cropEnabled }) };
    const t = at(
      parsed(withClips(1, [{ id: "c", assetId: "p", durationMs: 1000, transform }])).timeline.imageClips,
      0,
    ).transform!;
    expect(t.cropEnabled).toBe(expectedCrop);
    expect(t.viewportInsets === undefined).toBe(expectedCrop === undefined);
  });

  it.each([
    [{ maxLongEdgePx: 1280, timelineZoomIndex: 3 }, 7],
    [{ maxLongEdgePx: 1280, timelineZoomIndex: 5 }, 8],
    [{ maxLongEdgePx: 1280, timelineZoomIndex: 2, timelineZoomScaleVersion: 2 }, 2],
    [{ maxLongEdgePx: 1280, timelineZoomIndex: "x", timelineZoomScaleVersion: 2 }, 6],
    [{ maxLongEdgePx: 1280 }, 6],
  ])("zoom %j migrates to index %d", (previewSettings, index) => {
    const project = parsed(JSON.stringify(baseFile(3, { previewSettings })));
    expect(project.previewSettings.timelineZoomIndex).toBe(index);
    expect(project.previewSettings.timelineZoomScaleVersion).toBe(2);
  });

  it("does not change the value it migrates", () => {
    const settings = deepFreeze({ timelineZoomIndex: 5 });
    expect(migrateZoomIndex(settings)).toEqual({ timelineZoomIndex: 8, timelineZoomScaleVersion: 2 });
  });
});

describe("reading", () => {
  it("opens a file that starts with a byte-order mark, as editors on other systems write", () => {
    const text = serializeProjectFile(newProjectDocument("bom"), fixedClock());
    const result = parseProjectFile(`\uFEFF${text}`);
    expect(result.ok).toBe(true);
    if (result.ok) expect(result.project.name).toBe("bom");
  });

  it("tells text that is not JSON from a schema failure", () => {
    expect(parseProjectFile('{"version": 3,')).toEqual({
      ok: false,
      error: { kind: "corrupt_json", message: CORRUPT_JSON_MESSAGE },
    });
    const result = parseProjectFile("[]");
    expect(result.ok).toBe(false);
    if (!result.ok) {
      expect(result.error.kind).toBe("invalid_schema");
      expect(result.error.message).toMatch(/^The project file does not match the expected schema \(root: .+\)\.$/);
    }
  });

  it.each([
    ["version 4", baseFile(4), ["version"]],
    [
      "no version",
      (() => {
        const f = baseFile(3);
        delete f.version;
        return f;
      })(),
      ["version"],
    ],
    [
      "a negative duration and a bad id",
      baseFile(3, {
        id: "nope",
        timeline: {
          frameRate: 30,
          songClips: [],
          imageClips: [
            { id: "c", assetId: "p", durationMs: 1 },
            { id: "d", assetId: "p", durationMs: -1 },
          ],
        },
      }),
      ["id", "timeline.imageClips.1.durationMs"],
    ],
    ["a date that does not exist", baseFile(3, { createdAt: "2023-02-29T10:00:00Z" }), ["createdAt"]],
    ["a local time", baseFile(3, { updatedAt: "2024-03-01T10:00:00+01:00" }), ["updatedAt"]],
    ["no maxLongEdgePx", baseFile(3, { previewSettings: {} }), ["previewSettings.maxLongEdgePx"]],
    [
      "no previewSettings",
      (() => {
        const f = baseFile(3);
        delete f.previewSettings;
        return f;
      })(),
      ["previewSettings"],
    ],
    [
      "insets covering the canvas",
      baseFile(3, {
        timeline: {
          frameRate: 30,
          songClips: [],
          imageClips: [
            {
              id: "c",
              assetId: "p",
              durationMs: 1,
              transform: { mode: "static", viewportInsets: { left: 0.5, right: 0.5, top: 0, bottom: 0 } },
            },
          ],
        },
      }),
      ["timeline.imageClips.0.transform.viewportInsets"],
    ],
  ])("refuses %s with the issue paths", (_label, file, paths) => {
    const result = parseProjectFile(JSON.stringify(file));
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(result.error.kind).toBe("invalid_schema");
    const inner = result.error.message.slice("The project file does not match the expected schema (".length, -2);
    expect(inner.split("; ").map((issue) => issue.slice(0, issue.indexOf(": ")))).toEqual(paths);
    if (at(paths, 0).endsWith("viewportInsets"))
      expect(inner).toContain("Viewport insets must leave a visible region on the canvas");
  });

  it("fills defaults and drops unknown keys at every level", () => {
    const file = baseFile(3, { extra: 1 });
    at(file.library as Record<string, unknown>[], 0).secret = "x";
    (file.mediaRoots as Record<string, unknown>).other = 2;
    const project = parsed(JSON.stringify(file));
    expect(project.clipRemovalSettings).toEqual({
      defaultImageDeleteAvMode: "trim",
      defaultDeleteCopiedMediaFile: false,
      defaultMediaImportStorage: "in_place",
    });
    expect(project.timelineSettings).toEqual({
      visualLayoutMode: "match_audio",
      defaultPhotoDurationMs: 6000,
      masterVolume: 1,
    });
    expect(project.previewSettings).toEqual({
      maxLongEdgePx: 1280,
      canvasHeightPx: null,
      timelineZoomScaleVersion: 2,
      timelineZoomIndex: 4,
      visualsLibraryView: "medium",
      audioLibraryView: "medium",
    });
    const text = serializeProjectFile(project, fixedClock());
    expect(text).not.toMatch(/extra|secret|other/);
    const partial = parsed(JSON.stringify(baseFile(3, { timelineSettings: { masterVolume: 0.5 } })));
    expect(partial.timelineSettings).toEqual({
      visualLayoutMode: "match_audio",
      defaultPhotoDurationMs: 6000,
      masterVolume: 0.5,
    });
  });
});

describe("writing", () => {
  it("prints keys in document order with two-space indentation and a final newline", () => {
    const shuffled = {
      timelineSettings: { masterVolume: 1, visualLayoutMode: "fixed_duration", defaultPhotoDurationMs: 4000 },
      previewSettings: { audioLibraryView: "list", maxLongEdgePx: 1280 },
      exportSettings: {
        destinationPath: "/out",
        fps: 30,
        outputMode: "muxed",
        presetId: "custom",
        customHeight: 720,
        customWidth: 1280,
      },
      timeline: {
        imageClips: [
          {
            transitionOut: { durationMs: 500, type: "wipe", wipeDirection: "up" },
            durationMs: 100,
            assetId: "p",
            id: "c",
          },
        ],
        songClips: [{ audioParams: { gain: 0.5, fadeOutMs: 1, fadeInMs: 2 }, durationMs: 5, assetId: "s", id: "s1" }],
        frameRate: 30,
      },
      library: [
        { status: "ready", fingerprint: "f", path: "/p", kind: "image", id: "p", probe: { height: 2, width: 3 } },
      ],
      mediaRoots: { songsDir: null, imagesDir: null },
      updatedAt: "2024-01-01T00:00:00Z",
      createdAt: "2024-01-01T00:00:00Z",
      name: "N",
      id: ID,
      version: 3,
    };
    const text = serializeProjectFile(parsed(JSON.stringify(shuffled)), fixedClock());
    expect(text.endsWith("}\n")).toBe(true);
    const value = JSON.parse(text);
    expect(Object.keys(value)).toEqual([
      "version",
      "id",
      "name",
      "createdAt",
      "updatedAt",
      "mediaRoots",
      "library",
      "timeline",
      "exportSettings",
      "previewSettings",
      "clipRemovalSettings",
      "timelineSettings",
    ]);
    expect(Object.keys(value.exportSettings)).toEqual([
      "presetId",
      "outputMode",
      "fps",
      "customWidth",
      "customHeight",
      "destinationPath",
    ]);
    expect(Object.keys(value.library[0])).toEqual(["id", "kind", "path", "fingerprint", "probe", "status"]);
    expect(Object.keys(value.library[0].probe)).toEqual(["width", "height"]);
    expect(Object.keys(value.timeline.imageClips[0].transitionOut)).toEqual(["type", "durationMs", "wipeDirection"]);
    expect(Object.keys(value.timeline.songClips[0].audioParams)).toEqual(["fadeInMs", "fadeOutMs", "gain"]);
    expect(value.updatedAt).toBe("2026-01-02T03:04:05.678Z");
    expect(text).toContain('\n  "version": 3,\n');
  });

  it("writes the same text twice apart from the time stamp", () => {
    const project = deepFreeze(
      newProjectDocument("Same", { clock: fixedClock("2025-05-05T05:05:05.000Z"), newId: () => ID }),
    );
    const first = serializeProjectFile(project, fixedClock("2026-01-01T00:00:00.000Z"));
    const second = serializeProjectFile(parsed(first), fixedClock("2026-06-01T00:00:00.000Z"));
    expect(second.replace(/"updatedAt": "[^"]+"/, "")).toBe(first.replace(/"updatedAt": "[^"]+"/, ""));
    expect(JSON.parse(first).createdAt).toBe("2025-05-05T05:05:05.000Z");
  });

  it("throws when the project breaks the rules", () => {
    const project = newProjectDocument("Bad", { clock: fixedClock(), newId: () => ID });
    expect(() => serializeProjectFile({ ...project, name: "" })).toThrow();
  });

  it("makes a new project that passes its own check", () => {
    const project = newProjectDocument(undefined, { clock: fixedClock(), newId: () => ID });
    expect(project.name).toBe("Untitled Project");
    expect(parsed(serializeProjectFile(project, fixedClock()))).toEqual({
      ...project,
      updatedAt: "2026-01-02T03:04:05.678Z",
    });
  });
});
