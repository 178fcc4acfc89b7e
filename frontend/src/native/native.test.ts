import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setPlatform } from "../platform";
import { createFakePlatform, type FakePlatform } from "../platform/fake";
import type { ProgressChannel } from "../platform/types";
import type { MediaAsset } from "../project/types";
import { withoutNulls } from "./normalize";
import { requestPreviewAudio, requestPreviewFrame } from "./previewClients";
import { createProbeClient } from "./probeClient";
import { INSPECTOR_UNAVAILABLE_TEXT, MediaInspectorUnavailableError, reprobeLibrary } from "./reprobe";
import { errorProbe, okProbe, scriptBatchProbe } from "./probeTestReplies";
import { at } from "../utils/at";

let platform: FakePlatform;

beforeEach(() => {
  platform = createFakePlatform();
  platform.script.commandHandlers.verify_media_inspector = () => okProbe();
  setPlatform(platform);
});

afterEach(() => setPlatform(null));

function asset(id: string, path: string, kind: MediaAsset["kind"], extra: Partial<MediaAsset> = {}): MediaAsset {
  return { id, kind, path, fingerprint: `${path}|1|0`, status: "ready", tags: [], storage: "in_place", ...extra };
}

const probed = { probe: { durationMs: 1000, width: 640, height: 360 } };

describe("withoutNulls", () => {
  it("drops null keys and elements at every depth and copies the rest", () => {
    const input = { a: null, b: [1, null, { c: null, d: "x" }], e: { f: false } };
    const copy = withoutNulls(input);
    expect(copy).toEqual({ b: [1, undefined, { d: "x" }], e: { f: false } });
    expect(Object.hasOwn(copy as object, "a")).toBe(false);
    expect((copy as { e: object }).e).not.toBe(input.e);
  });
});

describe("ProbeClient replies", () => {
  it("reads a probe with null rotation as one without rotation", async () => {
    platform.script.commandHandlers.probe_media = () =>
      okProbe({ durationMs: 2000, width: 1920, height: 1080, sampleRate: 48000, channels: 2, hasAudioStream: true });
    const result = await createProbeClient().probeMedia("/m/a.mp4", "video");
    expect(result).toEqual({
      status: "ok",
      data: { durationMs: 2000, width: 1920, height: 1080, sampleRate: 48000, channels: 2, hasAudioStream: true },
    });
    expect(result.status === "ok" && "rotation" in result.data).toBe(false);
    expect(platform.calls.invoked).toEqual([{ command: "probe_media", args: { path: "/m/a.mp4", kind: "video" } }]);
  });

  it("keeps a picture's orientation", async () => {
    platform.script.commandHandlers.probe_media = () =>
      okProbe({ width: 4000, height: 3000, hasAudioStream: false, orientation: 6 });
    const result = await createProbeClient().probeMedia("/m/a.jpg", "image");
    expect(result).toEqual({
      status: "ok",
      data: { width: 4000, height: 3000, hasAudioStream: false, orientation: 6 },
    });
  });

  it.each([
    ["width 0", okProbe({ width: 0 })],
    ["fractional channels", okProbe({ channels: 1.5 })],
    ["orientation 0", okProbe({ width: 2, height: 2, orientation: 0 })],
    ["orientation 9", okProbe({ width: 2, height: 2, orientation: 9 })],
    ["an unknown error code", errorProbe("exploded")],
    ["no status", { data: {} }],
  ])("refuses a reply with %s", async (_, reply) => {
    platform.script.commandHandlers.probe_media = () => reply;
    await expect(createProbeClient().probeMedia("/a.jpg", "image")).rejects.toThrow();
  });

  it.each([
    ["width 0", okProbe({ width: 0 })],
    ["fractional channels", okProbe({ channels: 1.5 })],
    ["orientation 0", okProbe({ width: 2, height: 2, orientation: 0 })],
    ["orientation 9", okProbe({ width: 2, height: 2, orientation: 9 })],
    ["an unknown error code", errorProbe("exploded")],
    ["no status", { data: {} }],
    ["not a record", "ok"],
    ["null", null],
  ])("counts a batch result with %s as that file failing, and keeps the others", async (_, bad) => {
    scriptBatchProbe(platform, (_, i) => (i === 1 ? bad : okProbe({ width: 10, height: 10 })));
    const seen: unknown[] = [];
    const results = await createProbeClient().probeMediaBatch(
      [
        { path: "/a.jpg", kind: "image" },
        { path: "/b.jpg", kind: "image" },
        { path: "/c.jpg", kind: "image" },
      ],
      (message) => seen.push(message),
    );
    const good = { status: "ok", data: { width: 10, height: 10 } };
    expect(results[0]).toEqual(good);
    expect(results[2]).toEqual(good);
    expect(results[1]).toMatchObject({ status: "error", data: { code: "unreadable" } });
    expect(results[1]?.status === "error" && results[1].data.message).toMatch(/^Unusable probe result \(.+\)$/);
    // The progress message of a refused result still arrives, as a failure;
    // one whose result is null names no result at all and is dropped.
    expect(seen.map((m) => (m as { result: { status: string } }).result.status)).toEqual(
      bad === null ? ["ok", "ok"] : ["ok", "error", "ok"],
    );
  });

  it("still fails a batch whose reply is not a list", async () => {
    platform.script.commandHandlers.probe_media_batch = () => ({ status: "ok" });
    await expect(createProbeClient().probeMediaBatch([{ path: "/a.jpg", kind: "image" }])).rejects.toThrow();
  });

  it("passes checked progress on, drops bad messages and listener failures, and ignores late messages", async () => {
    let channel: ProgressChannel<unknown> | undefined;
    scriptBatchProbe(platform, () => okProbe({ width: 4, height: 3 }), [
      { index: -1, total: 1, path: "/a.jpg", result: okProbe() },
    ]);
    const wrapped = platform.script.commandHandlers.probe_media_batch;
    if (!wrapped) throw new Error("the batch probe was not scripted");
    platform.script.commandHandlers.probe_media_batch = (args) => {
      channel = args!.onProgress as ProgressChannel<unknown>;
      return wrapped(args);
    };
    const seen: unknown[] = [];
    const onProgress = vi.fn((message: unknown) => {
      seen.push(message);
      throw new Error("listener failure");
    });
    const results = await createProbeClient().probeMediaBatch([{ path: "/a.jpg", kind: "image" }], onProgress);
    expect(results).toEqual([{ status: "ok", data: { width: 4, height: 3 } }]);
    expect(seen).toEqual([
      { index: 0, total: 1, path: "/a.jpg", result: { status: "ok", data: { width: 4, height: 3 } } },
    ]);
    channel!.onmessage({ index: 0, total: 1, path: "/a.jpg", result: okProbe() });
    expect(onProgress).toHaveBeenCalledTimes(1);
  });

  it("detaches the channel when the call is rejected", async () => {
    let channel: ProgressChannel<unknown> | undefined;
    platform.script.commandHandlers.probe_media_batch = (args) => {
      channel = args!.onProgress as ProgressChannel<unknown>;
      throw new Error("cannot decode arguments");
    };
    const onProgress = vi.fn();
    await expect(createProbeClient().probeMediaBatch([{ path: "/a", kind: "song" }], onProgress)).rejects.toThrow(
      "cannot decode arguments",
    );
    channel!.onmessage({ index: 0, total: 1, path: "/a", result: okProbe() });
    expect(onProgress).not.toHaveBeenCalled();
  });
});

describe("reprobeLibrary", () => {
  const client = () => createProbeClient();

  it("sends nothing when every entry is probed and ready and nothing is forced", async () => {
    const library = [asset("1", "/a.jpg", "image", probed), asset("2", "/b.mp3", "song", probed)];
    const result = await reprobeLibrary(library, [], client());
    expect(result).toBe(library);
    expect(platform.calls.invoked).toEqual([]);
  });

  it("probes forced, unprobed and failed entries (missing ones too) in library order", async () => {
    const library = [
      asset("1", "/a.jpg", "image", probed),
      asset("2", "/b.jpg", "image"),
      asset("3", "/c.jpg", "image", { ...probed, status: "probe_failed" }),
      asset("4", "/d.jpg", "image", probed),
      asset("5", "/e.jpg", "image", { status: "missing" }),
    ];
    scriptBatchProbe(platform, (item) =>
      item.path === "/e.jpg" ? errorProbe("not_found", "gone") : okProbe({ width: 8, height: 6 }),
    );
    const progress = vi.fn();
    const result = await reprobeLibrary(library, ["/d.jpg"], client(), progress);
    expect(platform.calls.invoked.map((c) => c.command)).toEqual(["verify_media_inspector", "probe_media_batch"]);
    expect(at(platform.calls.invoked, 1).args!.items).toEqual([
      { path: "/b.jpg", kind: "image" },
      { path: "/c.jpg", kind: "image" },
      { path: "/d.jpg", kind: "image" },
      { path: "/e.jpg", kind: "image" },
    ]);
    expect(progress).toHaveBeenCalledTimes(4);
    expect(result[0]).toBe(library[0]);
    expect(result.slice(1).map((a) => [a.status, a.probe])).toEqual([
      ["ready", { width: 8, height: 6 }],
      ["ready", { width: 8, height: 6 }],
      ["ready", { width: 8, height: 6 }],
      ["probe_failed", undefined],
    ]);
    expect("probe" in at(result, 4)).toBe(false);
  });

  it.each([
    ["a blank message", "  ", INSPECTOR_UNAVAILABLE_TEXT],
    ["its own message", "ffprobe crashed", "ffprobe crashed"],
  ])("stops before probing when the inspector is unavailable, with %s", async (_, message, expected) => {
    platform.script.commandHandlers.verify_media_inspector = () => errorProbe("inspector_unavailable", message);
    const attempt = reprobeLibrary([asset("1", "/a.jpg", "image")], [], client());
    await expect(attempt).rejects.toBeInstanceOf(MediaInspectorUnavailableError);
    await expect(attempt).rejects.toMatchObject({ name: "MediaInspectorUnavailableError", message: expected });
    expect(platform.calls.invoked.map((c) => c.command)).toEqual(["verify_media_inspector"]);
  });

  it("goes on when the inspector check fails with another code", async () => {
    platform.script.commandHandlers.verify_media_inspector = () => errorProbe("ffprobe_failed", "odd");
    scriptBatchProbe(platform, () => okProbe({ durationMs: 5 }));
    const [entry] = await reprobeLibrary([asset("1", "/a.mp3", "song")], [], client());
    expect(entry).toMatchObject({ status: "ready", probe: { durationMs: 5 } });
  });

  it("leaves entries without a result unchanged when the reply is short", async () => {
    const library = [asset("1", "/a.jpg", "image"), asset("2", "/b.jpg", "image")];
    platform.script.commandHandlers.probe_media_batch = () => [okProbe({ width: 2, height: 2 })];
    const result = await reprobeLibrary(library, [], client());
    expect(at(result, 0).probe).toEqual({ width: 2, height: 2 });
    expect(result[1]).toBe(library[1]);
  });

  it("gives a song and a video of one path each their own result", async () => {
    const library = [asset("s", "/clip.mp4", "song"), asset("v", "/clip.mp4", "video")];
    scriptBatchProbe(platform, (item) => okProbe({ durationMs: item.kind === "song" ? 1 : 2 }));
    const result = await reprobeLibrary(library, [], client());
    expect(result.map((a) => a.probe?.durationMs)).toEqual([1, 2]);
  });
});

describe("preview clients", () => {
  it("leaves seekSec out when no seek is given", async () => {
    platform.script.commandHandlers.extract_preview_frame = () => ({ status: "ok", data: { path: "/tmp/still.jpg" } });
    expect(await requestPreviewFrame("/v.mp4")).toEqual({ status: "ok", data: { path: "/tmp/still.jpg" } });
    await requestPreviewFrame("/v.mp4", 1.5);
    expect(platform.calls.invoked.map((c) => c.args)).toEqual([{ path: "/v.mp4" }, { path: "/v.mp4", seekSec: 1.5 }]);
  });

  it("returns errors as data", async () => {
    platform.script.commandHandlers.extract_preview_frame = () => ({
      status: "error",
      data: { code: "not_found", message: "gone" },
    });
    platform.script.commandHandlers.extract_preview_audio = () => ({
      status: "error",
      data: { code: "ffmpeg_failed", message: "no audio" },
    });
    expect(await requestPreviewFrame("/v.mp4")).toEqual({
      status: "error",
      data: { code: "not_found", message: "gone" },
    });
    expect(await requestPreviewAudio("/v.mp4")).toEqual({ ok: false, message: "no audio" });
  });

  it("gives the extracted sound file's path", async () => {
    platform.script.commandHandlers.extract_preview_audio = () => ({ status: "ok", data: { path: "/tmp/a.wav" } });
    expect(await requestPreviewAudio("/s.m4a")).toEqual({ ok: true, path: "/tmp/a.wav" });
    expect(platform.calls.invoked).toEqual([{ command: "extract_preview_audio", args: { path: "/s.m4a" } }]);
    const window = { startSec: 40, durationSec: 20, sampleRate: 44100 };
    expect(await requestPreviewAudio("/s.m4a", undefined, window)).toEqual({ ok: true, path: "/tmp/a.wav" });
    expect(platform.calls.invoked[1]).toEqual({
      command: "extract_preview_audio",
      args: { path: "/s.m4a", ...window },
    });
  });
});
