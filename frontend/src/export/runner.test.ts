import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setPlatform } from "../platform";
import { createFakePlatform, type FakePlatform } from "../platform/fake";
import type { ProgressChannel } from "../platform/types";
import type { MediaAsset } from "../project/types";
import { VIEWPORT_INSETS_MESSAGE } from "../project/schema";
import {
  exportedFilesSummary,
  exportFileExtension,
  exportFileFilters,
  createExportSaveDialog,
  ensureNotificationPermission,
  notifyExportComplete,
  type ExportNotifier,
} from "./completion";
import {
  buildExportAssets,
  findMissingExportFiles,
  findUnlistedAssetIds,
  missingExportFilesMessage,
  unlistedAssetIdsMessage,
} from "./exportAssets";
import { createExportClient } from "./exportClient";
import { canStartExport, isCancelledExportResult, isExportRunning, type ExportExecutionState } from "./executionState";
import { audioSegment, composition, videoSegment } from "./testCompositions";
import { buildExportRequest, type ExportAssetInput, type ExportJobInput } from "./requestSchema";
import { overallExportPercent, runExportJobs, segmentedExportHint, type ExportRunProgress } from "./runner";
import { at } from "../utils/at";

let platform: FakePlatform;

beforeEach(() => {
  platform = createFakePlatform();
  setPlatform(platform);
});

afterEach(() => setPlatform(null));

const assets: ExportAssetInput[] = [{ assetId: "img-0", path: "/m/a.jpg", kind: "image", width: 640, height: 480 }];

function job(outputPath: string, extra: Partial<ExportJobInput> = {}): ExportJobInput {
  return { kind: "audio_only", outputPath, ir: composition(1), ...extra };
}

const ok = (outputPath: string) => ({ status: "ok", data: { outputPath, durationMs: 1000 } });
const failure = (code: string, message = "failed") => ({ status: "error", data: { code, message } });

/** Answers `run_export` from a queue of (progress messages, reply) steps, recording each request. */
function scriptRuns(steps: { progress?: unknown[]; reply: unknown | (() => unknown | Promise<unknown>) }[]) {
  const requests: unknown[] = [];
  platform.script.commandHandlers.run_export = async (args) => {
    requests.push(args!.request);
    const step = steps.shift()!;
    const channel = args!.onProgress as ProgressChannel<unknown>;
    for (const message of step.progress ?? []) channel.onmessage(message);
    return typeof step.reply === "function" ? (step.reply as () => unknown)() : step.reply;
  };
  return requests;
}

describe("buildExportRequest", () => {
  it("sends keys in their order, drops unknown ones and fills the master gain", () => {
    const ir = composition(1);
    const { masterGain: _gain, ...withoutGain } = ir;
    const request = buildExportRequest(
      {
        ir: {
          ...withoutGain,
          videoSegments: [
            videoSegment(0, {
              transitionOut: { durationMs: 500, type: "wipe", wipeDirection: "left" },
              transform: {
                mode: "kenBurns",
                kenBurns: {
                  easing: "linear",
                  to: { scale: 1.2, panX: 0.5, panY: 0.5 },
                  from: { scale: 1, panX: 0.5, panY: 0.5 },
                  direction: "up",
                  zoomMotion: "in",
                },
              },
            }),
          ],
        } as ExportJobInput["ir"],
        outputPath: "/o.mp4",
        kind: "muxed",
        fps: 30,
        extra: true,
      } as ExportJobInput,
      [{ rotation: 90, kind: "video", path: "/v.mp4", assetId: "v" }],
    );
    expect(Object.keys(request)).toEqual(["job", "assets"]);
    expect(Object.keys(request.job)).toEqual(["kind", "fps", "outputPath", "ir"]);
    expect(Object.keys(request.job.ir)).toEqual([
      "totalDurationMs",
      "canvas",
      "videoSegments",
      "audioSegments",
      "masterGain",
    ]);
    expect(request.job.ir.masterGain).toBe(1);
    const segment = at(request.job.ir.videoSegments, 0);
    expect(segment.transitionOut).toEqual({ type: "wipe", durationMs: 500 });
    expect(Object.keys(segment.transform.kenBurns!)).toEqual(["from", "to", "easing", "direction", "zoomMotion"]);
    expect(Object.keys(at(request.assets, 0))).toEqual(["assetId", "path", "kind", "rotation"]);
  });

  it.each([
    ["an asset of width 0", job("/o.wav"), [{ ...at(assets, 0), width: 0 }], undefined],
    [
      "insets that leave nothing visible",
      job("/o.wav", {
        ir: {
          ...composition(0),
          videoSegments: [
            videoSegment(0, {
              transform: {
                mode: "static",
                cropEnabled: true,
                viewportInsets: { left: 0.6, right: 0.4, top: 0, bottom: 0 },
              },
            }),
          ],
        },
      }),
      assets,
      VIEWPORT_INSETS_MESSAGE,
    ],
    ["a master gain above 1", job("/o.wav", { ir: { ...composition(1), masterGain: 1.5 } }), assets, undefined],
    [
      "a negative start",
      job("/o.wav", { ir: { ...composition(0), audioSegments: [audioSegment("s", { timelineStartMs: -1 })] } }),
      assets,
      undefined,
    ],
  ])("throws before sending for %s", (_, badJob, badAssets, message) => {
    expect(() => buildExportRequest(badJob, badAssets)).toThrow(message);
  });
});

describe("ExportClient", () => {
  it("passes checked progress on and drops the rest", async () => {
    scriptRuns([
      {
        progress: [
          { percent: 10, outTimeMs: 100, totalDurationMs: 1000, phase: null, segmentIndex: null },
          { percent: 120, outTimeMs: 100, totalDurationMs: 1000 },
          { percent: 20, outTimeMs: 200 },
          { percent: 30, outTimeMs: 1.5, totalDurationMs: 1000 },
          { percent: 40, outTimeMs: 400, totalDurationMs: 1000, phase: "mux", message: "Muxing" },
        ],
        reply: ok("/o.wav"),
      },
    ]);
    const seen: unknown[] = [];
    const result = await createExportClient().runExport(buildExportRequest(job("/o.wav"), assets), (m) => seen.push(m));
    expect(result).toEqual({ status: "ok", data: { outputPath: "/o.wav", durationMs: 1000 } });
    expect(seen).toEqual([
      { percent: 10, outTimeMs: 100, totalDurationMs: 1000 },
      { percent: 40, outTimeMs: 400, totalDurationMs: 1000, phase: "mux", message: "Muxing" },
    ]);
    expect("phase" in (seen[0] as object)).toBe(false);
  });

  it.each([
    ["a fractional duration", { status: "ok", data: { outputPath: "/o", durationMs: 12.5 } }],
    ["an unknown code", failure("exploded")],
  ])("throws on a reply with %s", async (_, reply) => {
    scriptRuns([{ reply }]);
    await expect(createExportClient().runExport(buildExportRequest(job("/o.wav"), assets))).rejects.toThrow();
  });

  it("ignores progress that arrives after the reply", async () => {
    let channel: ProgressChannel<unknown> | undefined;
    platform.script.commandHandlers.run_export = (args) => {
      channel = args!.onProgress as ProgressChannel<unknown>;
      return ok("/o.wav");
    };
    const onProgress = vi.fn();
    await createExportClient().runExport(buildExportRequest(job("/o.wav"), assets), onProgress);
    channel!.onmessage({ percent: 50, outTimeMs: 1, totalDurationMs: 2 });
    expect(onProgress).not.toHaveBeenCalled();
  });

  it("reads the cancel reply", async () => {
    platform.script.commandHandlers.cancel_export = () => failure("invalid_input", "No export is currently running.");
    expect(await createExportClient().cancelExport()).toEqual({
      status: "error",
      data: { code: "invalid_input", message: "No export is currently running." },
    });
    expect(platform.calls.invoked).toEqual([{ command: "cancel_export", args: undefined }]);
  });
});

describe("runExportJobs", () => {
  it("runs the jobs in order, folding progress into one percentage", async () => {
    const requests = scriptRuns([
      { progress: [{ percent: 100, outTimeMs: 1, totalDurationMs: 1 }], reply: ok("/a.wav") },
      { progress: [{ percent: 50, outTimeMs: 1, totalDurationMs: 1, phase: "encode" }], reply: ok("/b.wav") },
      { progress: [{ percent: 0, outTimeMs: 0, totalDurationMs: 1 }], reply: ok("/c.wav") },
    ]);
    const jobs = [job("/a.wav"), job("/b.wav"), job("/c.wav")];
    const progress: ExportRunProgress[] = [];
    const result = await runExportJobs(createExportClient(), jobs, assets, (p) => progress.push(p));
    expect(result).toEqual({ status: "ok", data: { outputPath: "/c.wav", durationMs: 0 } });
    expect(requests).toHaveLength(3);
    expect(progress.map((p) => [p.jobIndex, p.jobCount, p.percent, p.job.outputPath])).toEqual([
      // Each job's engine steps take the first 95 % of its share, its read-back the rest.
      [0, 3, expect.closeTo(95 / 3, 10), "/a.wav"],
      [1, 3, expect.closeTo((100 + 47.5) / 3, 10), "/b.wav"],
      [2, 3, expect.closeTo(200 / 3, 10), "/c.wav"],
    ]);
    expect(at(progress, 1).phase).toBe("encode");
  });

  it("stops at the first error and never sends the rest", async () => {
    const requests = scriptRuns([
      { reply: ok("/a.wav") },
      { reply: failure("ffmpeg_failed", "boom") },
      { reply: ok("/c.wav") },
    ]);
    const result = await runExportJobs(createExportClient(), [job("/a.wav"), job("/b.wav"), job("/c.wav")], assets);
    expect(result).toEqual({ status: "error", data: { code: "ffmpeg_failed", message: "boom" } });
    expect(requests).toHaveLength(2);
  });

  it("keeps a failure's details beside its message", async () => {
    const data = { code: "ffmpeg_failed", message: "The export could not read “a.jpg”.", details: "[mjpeg @ 0x1] x" };
    scriptRuns([{ reply: { status: "error", data } }]);
    expect(await runExportJobs(createExportClient(), [job("/a.wav")], assets)).toEqual({ status: "error", data });
  });

  it("answers ok with an empty path for no jobs, without any call", async () => {
    expect(await runExportJobs(createExportClient(), [], assets)).toEqual({
      status: "ok",
      data: { outputPath: "", durationMs: 0 },
    });
    expect(platform.calls.invoked).toEqual([]);
  });

  it("throws when a job fails the request schema, after the earlier jobs ran", async () => {
    const requests = scriptRuns([{ reply: ok("/a.wav") }]);
    const bad = job("/b.wav", { ir: { ...composition(1), totalDurationMs: -5 } });
    await expect(runExportJobs(createExportClient(), [job("/a.wav"), bad], assets)).rejects.toThrow();
    expect(requests).toHaveLength(1);
  });

  it("stops before the next job when a cancel arrives between two jobs", async () => {
    const client = createExportClient();
    platform.script.commandHandlers.cancel_export = () => failure("invalid_input", "No export is currently running.");
    const requests = scriptRuns([
      {
        reply: async () => {
          // The engine has finished the first job; the user's cancel lands before the second is sent.
          await client.cancelExport();
          return ok("/a.wav");
        },
      },
      { reply: ok("/b.wav") },
    ]);
    const result = await runExportJobs(client, [job("/a.wav"), job("/b.wav")], assets);
    expect(isCancelledExportResult(result)).toBe(true);
    expect(requests).toHaveLength(1);
  });

  it("sends the cancel again once a job it missed starts reporting", async () => {
    const client = createExportClient();
    const cancels: number[] = [];
    platform.script.commandHandlers.cancel_export = () => {
      cancels.push(cancels.length);
      return failure("cancelled", "Export cancelled");
    };
    let release!: () => void;
    const reported = new Promise<void>((resolve) => (release = resolve));
    let channel: ProgressChannel<unknown> | undefined;
    platform.script.commandHandlers.run_export = async (args) => {
      channel = args!.onProgress as ProgressChannel<unknown>;
      await reported;
      return failure("cancelled", "Export cancelled");
    };
    const run = runExportJobs(client, [job("/a.wav"), job("/b.wav")], assets);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await client.cancelExport();
    channel!.onmessage({ percent: 1, outTimeMs: 1, totalDurationMs: 10 });
    channel!.onmessage({ percent: 2, outTimeMs: 2, totalDurationMs: 10 });
    release();
    expect(isCancelledExportResult(await run)).toBe(true);
    expect(cancels).toHaveLength(2);
  });

  it("does not carry a cancel over into the next run", async () => {
    const client = createExportClient();
    platform.script.commandHandlers.cancel_export = () => failure("invalid_input", "No export is currently running.");
    await client.cancelExport();
    scriptRuns([{ reply: ok("/a.wav") }]);
    expect((await runExportJobs(client, [job("/a.wav")], assets)).status).toBe("ok");
  });
});

describe("run bookkeeping", () => {
  it.each([
    [0, 1, 100, 100],
    [1, 3, 50, 50],
    [2, 3, 0, 200 / 3],
    [0, 1, 150, 100],
    [0, 2, -10, 0],
  ])("overallExportPercent(%i, %i, %i) is %d", (m, n, p, expected) => {
    expect(overallExportPercent(m, n, p)).toBeCloseTo(expected, 10);
  });

  it.each([
    ["separate A/V of 29 segments", "video_only", 29, undefined],
    ["separate A/V of 30 segments", "video_only", 30, { phase: "encode_segments", segmentCount: 30 }],
    ["muxed of 40 segments", "muxed", 40, { phase: "encode_segments", segmentCount: 40 }],
    ["an audio plan", "audio_only", 40, undefined],
  ] as const)("segmentedExportHint for %s", (_, kind, count, expected) => {
    expect(segmentedExportHint([job("/o", { kind, ir: composition(count) }), job("/o.wav")])).toEqual(expected);
  });

  it("has no hint for an empty plan", () => {
    expect(segmentedExportHint([])).toBeUndefined();
  });

  it.each([
    [{ status: "idle" }, false, true],
    [
      {
        status: "running",
        percent: 0,
        jobIndex: 0,
        jobCount: 1,
        currentOutputPath: "",
        outTimeMs: 0,
        totalDurationMs: 0,
        startedAtMs: 0,
      },
      true,
      false,
    ],
    [{ status: "success", outputPaths: [] }, false, true],
    [{ status: "cancelled" }, false, true],
    [{ status: "error", message: "x" }, false, true],
  ] as [ExportExecutionState, boolean, boolean][])("state %j: running %s, can start %s", (state, running, canStart) => {
    expect(isExportRunning(state)).toBe(running);
    expect(canStartExport(state)).toBe(canStart);
  });

  it("tells a cancelled result from other errors", () => {
    expect(isCancelledExportResult({ status: "error", data: { code: "cancelled", message: "" } })).toBe(true);
    expect(isCancelledExportResult({ status: "error", data: { code: "ffmpeg_failed", message: "" } })).toBe(false);
    expect(isCancelledExportResult({ status: "ok", data: { outputPath: "", durationMs: 0 } })).toBe(false);
  });
});

describe("export assets", () => {
  const asset = (id: string, extra: Partial<MediaAsset> = {}): MediaAsset => ({
    id,
    kind: "image",
    path: `/m/${id}.jpg`,
    fingerprint: "",
    status: "ready",
    ...extra,
  });

  it("lists the used library entries in library order with their probe values", () => {
    const library = [
      asset("asset-song", { kind: "song", path: "/m/s.mp3", probe: { durationMs: 5000, sampleRate: 44100 } }),
      asset("unused"),
      asset("img-0", { probe: { width: 800, height: 600, rotation: 0, orientation: 6 } }),
    ];
    const comp = composition(1, [audioSegment("song", { assetId: "asset-song" })]);
    expect(buildExportAssets({ library }, comp)).toEqual([
      { assetId: "asset-song", path: "/m/s.mp3", kind: "song", durationMs: 5000 },
      { assetId: "img-0", path: "/m/img-0.jpg", kind: "image", width: 800, height: 600, rotation: 0, orientation: 6 },
    ]);
  });

  it("names the segments' ids that have no asset, video track first", () => {
    const comp = composition(2, [audioSegment("a", { assetId: "img-1" }), audioSegment("b", { assetId: "img-1" })]);
    const ids = findUnlistedAssetIds(comp, [{ assetId: "img-0", path: "/x", kind: "image" }]);
    expect(ids).toEqual(["img-1", "img-1"]);
    expect(unlistedAssetIdsMessage(ids)).toBe("Missing probed media for asset ids: img-1, img-1");
    expect(unlistedAssetIdsMessage([])).toBe("");
  });

  it("checks the files one after another", async () => {
    const order: string[] = [];
    const missing = await findMissingExportFiles(
      [
        { assetId: "1", path: "/a.jpg", kind: "image" },
        { assetId: "2", path: "/b.jpg", kind: "image" },
      ],
      async (path) => {
        order.push(path);
        return path === "/a.jpg";
      },
    );
    expect(order).toEqual(["/a.jpg", "/b.jpg"]);
    expect(missing).toEqual(["/b.jpg"]);
  });

  it.each([
    [[], ""],
    [["/m/a.jpg"], "Export blocked: media file not found (a.jpg). Restore the file or re-import the folder."],
    [
      ["/m/a.jpg", "/n/b.jpg"],
      "Export blocked: 2 media files are missing (a.jpg, b.jpg). Restore them before exporting.",
    ],
    [
      ["/a", "/b", "/c", "/d"],
      "Export blocked: 4 media files are missing (a, b, c, …). Restore them before exporting.",
    ],
  ])("words the missing files %j", (paths, text) => {
    expect(missingExportFilesMessage(paths)).toBe(text);
  });
});

describe("completion", () => {
  it.each([
    ["audio_only", "wav", "WAV Audio"],
    ["audio_stems", "wav", "WAV Audio"],
    ["muxed", "mp4", "MP4 Video"],
    ["video_only", "mp4", "MP4 Video"],
    ["separate_av", "mp4", "MP4 Video"],
  ] as const)("%s saves %s files", (mode, extension, name) => {
    expect(exportFileExtension(mode)).toBe(extension);
    expect(exportFileFilters(mode)).toEqual([{ name, extensions: [extension] }]);
  });

  it("opens the save dialog with the default path and filters", async () => {
    platform.script.saveAnswers.push("/out/a.mp4", null);
    const dialog = createExportSaveDialog();
    expect(await dialog.pickSavePath("/out/show.mp4", exportFileFilters("muxed"))).toBe("/out/a.mp4");
    expect(await dialog.pickSavePath("/out/show.mp4", exportFileFilters("muxed"))).toBeNull();
    expect(platform.calls.save[0]).toEqual({
      defaultPath: "/out/show.mp4",
      filters: [{ name: "MP4 Video", extensions: ["mp4"] }],
    });
  });

  it.each([
    [["/o/a.mp4"], "/o/a.mp4"],
    [["/a", "/b", "/c", "/d"], "4 files written to export folder"],
    [[], "0 files written to export folder"],
  ])("summarises %j", (paths, text) => {
    expect(exportedFilesSummary(paths)).toBe(text);
  });

  function notifier(overrides: Partial<ExportNotifier> = {}): ExportNotifier & { sent: [string, string][] } {
    const sent: [string, string][] = [];
    return {
      sent,
      isPermissionGranted: async () => false,
      requestPermission: async () => "granted",
      sendNotification: async (title, body) => {
        sent.push([title, body]);
      },
      ...overrides,
    };
  }

  it.each([
    ["allowed", { isPermissionGranted: async () => true }, true],
    ["granted on request", {}, true],
    ["refused on request", { requestPermission: async () => "denied" }, false],
    ["failing", { isPermissionGranted: async () => Promise.reject(new Error("no bus")) }, false],
  ])("permission %s gives %s", async (_, overrides, expected) => {
    expect(await ensureNotificationPermission(notifier(overrides))).toBe(expected);
  });

  it("sends the notification, or answers denied", async () => {
    const allowed = notifier();
    expect(await notifyExportComplete(["/o/a.mp4"], allowed)).toBe("sent");
    expect(allowed.sent).toEqual([["Export complete", "/o/a.mp4"]]);
    expect(await notifyExportComplete(["/a"], notifier({ requestPermission: async () => "default" }))).toBe("denied");
    const failing = notifier({ sendNotification: async () => Promise.reject(new Error("x")) });
    expect(await notifyExportComplete(["/a"], failing)).toBe("denied");
  });
});
