// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  PreviewAudioEngine,
  type AudioWindowRequest,
  type DecodeFailure,
  type ExtractAudio,
  type PreviewAudioEngineOptions,
  type SkewSample,
} from "./audioEngine";
import { type PreviewAudioSegment } from "./audioSegments";
import { DecodedAudioStore } from "./decodedAudio";
import { FakeAudioContext, textBytes } from "../testing/fakeAudioContext";
import { bufferMaker, data, fmt, wavFile } from "../testing/wavFiles";

const segment = (extra: Partial<PreviewAudioSegment> = {}): PreviewAudioSegment => ({
  segmentKey: "s:12000",
  clipId: "s",
  assetId: "song",
  path: "/m/song.wav",
  timelineStartMs: 12000,
  timelineEndMs: 20000,
  sourceStartMs: 3000,
  fadeInMs: 0,
  fadeOutMs: 0,
  gain: 1,
  source: "song",
  ...extra,
});

function harness(options: Partial<PreviewAudioEngineOptions> = {}) {
  const context = new FakeAudioContext();
  const failures: DecodeFailure[] = [];
  const fetched: string[] = [];
  const engine = new PreviewAudioEngine({
    resolveSrc: (p) => `url:${p}`,
    onDecodeFailure: (f) => failures.push(f),
    fetchAudio: async (url) => {
      fetched.push(url);
      return textBytes(url);
    },
    createContext: () => context,
    ...options,
  });
  return { context, engine, failures, fetched };
}

afterEach(() => vi.restoreAllMocks());

describe("scheduling from a playhead", () => {
  it.each([
    {
      name: "playhead before the segment",
      playhead: 10000,
      seg: segment(),
      start: { when: 2, offset: 3, duration: 8 },
      envelope: [
        ["cancel", 0],
        ["set", 1, 2],
      ],
    },
    {
      name: "playhead inside the segment, during its fade-in",
      playhead: 15000,
      seg: segment({ fadeInMs: 4000 }),
      start: { when: 0, offset: 6, duration: 5 },
      envelope: [
        ["cancel", 0],
        ["set", 0.75, 0],
        ["ramp", 1, 1],
      ],
    },
    {
      name: "a fade-in from the segment's own start, deep in the file",
      playhead: 12000,
      seg: segment({ sourceStartMs: 30000, fadeInMs: 2000, gain: 0.5 }),
      start: { when: 0, offset: 30, duration: 8 },
      envelope: [
        ["cancel", 0],
        ["set", 0, 0],
        ["ramp", 0.5, 2],
      ],
    },
    {
      name: "a fade-out ending where a short buffer ends",
      playhead: 12000,
      seg: segment({ sourceStartMs: 0, timelineEndMs: 22000, fadeOutMs: 1000, path: "/m/short.wav" }),
      start: { when: 0, offset: 0, duration: 5 },
      envelope: [
        ["cancel", 0],
        ["set", 1, 0],
        ["set", 1, 4],
        ["ramp", 0, 5],
      ],
    },
    {
      name: "a segment already over",
      playhead: 20000,
      seg: segment(),
      start: undefined,
      envelope: undefined,
    },
  ])("$name", async ({ playhead, seg, start, envelope }) => {
    const { context, engine } = harness();
    context.durations.set("url:/m/short.wav", 5);
    await engine.prepare([seg]);
    engine.play(playhead);
    if (!start) return expect(context.starts).toEqual([]);
    expect(context.starts).toHaveLength(1);
    const s = context.starts[0]!;
    expect({ when: s.when, offset: s.offset, duration: s.duration }).toEqual({
      when: expect.closeTo(start.when, 9),
      offset: expect.closeTo(start.offset, 9),
      duration: expect.closeTo(start.duration, 9),
    });
    expect(s.gain.events.map((e) => e.map((v) => (typeof v === "number" ? Math.round(v * 1e6) / 1e6 : v)))).toEqual(
      envelope,
    );
  });

  it("schedules nothing before it is prepared, and nothing on a paused seek", async () => {
    const { context, engine } = harness();
    engine.play(0);
    expect(context.starts).toEqual([]);
    await engine.prepare([segment()]);
    engine.seek(14000, false);
    expect(context.starts).toEqual([]);
    expect(engine.getExpectedPlayheadMs()).toBeUndefined();
    engine.seek(14000, true);
    expect(context.starts).toHaveLength(1);
    engine.pause();
    expect(context.starts[0]!.stopped).toBe(true);
  });

  it("takes a stopped source and an earlier preparation's gains out of the graph", async () => {
    const { context, engine } = harness();
    await engine.prepare([segment()]);
    engine.play(14000);
    const first = context.gains.slice(1);
    engine.pause();
    expect(context.starts[0]).toMatchObject({ stopped: true, disconnected: true });
    await engine.prepare([segment({ timelineStartMs: 13000, segmentKey: "s:13000" })]);
    engine.play(14000);
    expect(first.length).toBeGreaterThan(0);
    expect(first.every((g) => g.disconnected)).toBe(true);
    // The master and the new preparation's gain stay.
    expect(context.gains[0]!.disconnected).toBe(false);
    expect(context.gains.at(-1)!.disconnected).toBe(false);
  });

  it("follows the audio clock from the anchor", async () => {
    const { context, engine } = harness();
    await engine.prepare([segment()]);
    context.currentTime = 3;
    engine.play(1000);
    context.currentTime = 3.25;
    expect(engine.getExpectedPlayheadMs()).toBeCloseTo(1250);
  });

  it.each([
    [1.5, 1],
    [-0.2, 0],
    [0.4, 0.4],
  ])("master gain %d applies %d", async (value, applied) => {
    const { context, engine } = harness();
    await engine.prepare([]);
    engine.setMasterGain(value);
    expect(context.gains[0]!.gain.value).toBe(applied);
  });
});

describe("decoding", () => {
  it("decodes a song split into pieces once", async () => {
    const { context, engine, fetched } = harness();
    await engine.prepare([
      segment({ segmentKey: "s:0", timelineStartMs: 0, timelineEndMs: 2500 }),
      segment({ segmentKey: "s:6000", timelineStartMs: 6000, timelineEndMs: 9000, sourceStartMs: 5500 }),
    ]);
    expect(fetched).toEqual(["url:/m/song.wav"]);
    expect(context.decodes).toHaveLength(1);
    engine.play(0);
    expect(context.starts.map((s) => [s.when, s.offset])).toEqual([
      [0, 3],
      [6, 5.5],
    ]);
  });

  it("keeps decoded songs across engine rebuilds and drops those that left", async () => {
    const store = new DecodedAudioStore();
    const first = harness({ decodedStore: store });
    await first.engine.prepare([segment(), segment({ segmentKey: "b:0", assetId: "b", path: "/m/b.wav" })]);
    first.engine.dispose();
    const second = harness({ decodedStore: store });
    await second.engine.prepare([segment({ gain: 0.5 })]);
    expect(second.fetched).toEqual([]);
    expect(store.keys()).toEqual(["song:/m/song.wav"]);
    second.engine.play(12000);
    expect(second.context.starts).toHaveLength(1);
  });

  it.each([
    {
      name: "an undecodable song falls back to the extracted sound",
      seg: segment(),
      undecodable: ["url:/m/song.wav"],
      extract: { ok: true as const, path: "/tmp/x.wav" },
      failure: undefined,
      fetched: ["url:/m/song.wav", "url:/tmp/x.wav"],
    },
    {
      name: "a song whose extraction fails too reports the web view's reason",
      seg: segment(),
      undecodable: ["url:/m/song.wav"],
      extract: { ok: false as const, message: "Preview audio extract failed" },
      failure: "cannot decode url:/m/song.wav",
      fetched: ["url:/m/song.wav"],
    },
    {
      name: "a song whose extraction fails otherwise reports the extraction",
      seg: segment(),
      undecodable: ["url:/m/song.wav"],
      extract: { ok: false as const, message: "not_found: gone" },
      failure: "not_found: gone",
      fetched: ["url:/m/song.wav"],
    },
    {
      name: "a video's soundtrack goes straight to the extraction",
      seg: segment({ source: "video", clipId: "v", assetId: "v", path: "/m/v.mp4" }),
      undecodable: [],
      extract: { ok: false as const, message: "ffmpeg failed" },
      failure: "ffmpeg failed",
      fetched: [],
    },
  ])("$name", async ({ seg, undecodable, extract, failure, fetched }) => {
    const h = harness({ extractPreviewAudio: async () => extract });
    undecodable.forEach((u) => h.context.undecodable.add(u));
    await h.engine.prepare([seg]);
    expect(h.fetched).toEqual(fetched);
    expect(h.failures).toEqual(failure ? [{ clipId: seg.clipId, assetId: seg.assetId, message: failure }] : []);
    h.engine.play(seg.timelineStartMs);
    expect(h.context.starts).toHaveLength(failure ? 0 : 1);
    if (failure) expect(h.context.gains[1]!.gain.events).toContainEqual(["set", 0, 0]);
  });

  it.each([
    { name: "reads a 16-bit WAV itself where the context makes buffers", makes: "buffers", decodes: 0, duration: 0.5 },
    { name: "leaves a WAV to the decoder where the context cannot make its buffer", makes: "errors", decodes: 1 },
    { name: "leaves a WAV to the decoder of a context without buffers", makes: "nothing", decodes: 1 },
  ])("$name", async ({ makes, decodes, duration }) => {
    const wav = wavFile([fmt(2, 8000), data(new Array(8000).fill(0))]);
    const h = harness({ fetchAudio: async () => wav });
    const context = h.context as FakeAudioContext & Partial<typeof bufferMaker>;
    if (makes === "buffers") context.createBuffer = bufferMaker.createBuffer;
    if (makes === "errors")
      context.createBuffer = () => {
        throw new Error("NotSupportedError");
      };
    await h.engine.prepare([segment({ sourceStartMs: 0 })]);
    h.engine.play(12000);
    expect(h.context.decodes).toHaveLength(decodes);
    expect(h.failures).toEqual([]);
    expect(h.context.starts).toHaveLength(1);
    if (duration !== undefined) expect(h.context.starts[0]?.buffer?.duration).toBe(duration);
  });

  it("stays silent once disposed while preparing", async () => {
    const prepared = vi.fn();
    const { engine, failures, context } = harness({ onPrepared: prepared });
    context.undecodable.add("url:/m/song.wav");
    const running = engine.prepare([segment()]);
    engine.dispose();
    await running;
    expect(prepared).not.toHaveBeenCalled();
    expect(failures).toEqual([]);
    expect(context.closed).toBe(true);
  });
});

describe("decoding near the playhead", () => {
  const song = (name: string, start: number, end: number, extra: Partial<PreviewAudioSegment> = {}) =>
    segment({
      segmentKey: `${name}:${start}`,
      clipId: name,
      assetId: name,
      path: `/m/${name}.wav`,
      timelineStartMs: start,
      timelineEndMs: end,
      sourceStartMs: 0,
      ...extra,
    });
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  /** A fetch that answers only when the test lets it. */
  function heldFetch() {
    const held = new Map<string, () => void>();
    const fetched: string[] = [];
    const fetchAudio = (url: string) =>
      new Promise<ArrayBuffer>((resolve) => {
        fetched.push(url);
        if (url.includes("late")) held.set(url, () => resolve(textBytes(url)));
        else resolve(textBytes(url));
      });
    return { fetchAudio, fetched, release: (url: string) => held.get(url)?.() };
  }

  it("does not fetch a song far from the playhead", async () => {
    const { engine, fetched, context } = harness();
    await engine.prepare([song("a", 0, 8000), song("far", 60000, 68000)]);
    expect(fetched).toEqual(["url:/m/a.wav"]);
    engine.play(0);
    expect(context.starts).toHaveLength(1);
  });

  it("fetches a song entering the window and schedules it on the running clock before it sounds", async () => {
    const { engine, fetched, context } = harness();
    await engine.prepare([song("a", 0, 60000), song("far", 60000, 68000, { sourceStartMs: 1500 })]);
    engine.play(0);
    context.currentTime = 39;
    engine.advance(39000);
    expect(fetched).toEqual(["url:/m/a.wav"]);
    context.currentTime = 41;
    engine.advance(41000);
    expect(fetched).toEqual(["url:/m/a.wav", "url:/m/far.wav"]);
    await flush();
    expect(context.starts.map((s) => [s.when, s.offset, s.duration])).toEqual([
      [0, 0, 60],
      [60, 1.5, 8],
    ]);
  });

  it("joins a song decoded late where the audio clock's playhead is, fade included", async () => {
    const held = heldFetch();
    const { engine, context } = harness({ fetchAudio: held.fetchAudio });
    await engine.prepare([song("a", 0, 40000), song("late", 40000, 50000, { fadeInMs: 4000 })]);
    engine.play(0);
    context.currentTime = 25;
    engine.advance(25000);
    expect(held.fetched).toEqual(["url:/m/a.wav", "url:/m/late.wav"]);
    context.currentTime = 42;
    held.release("url:/m/late.wav");
    await flush();
    const late = context.starts[1]!;
    expect([late.when, late.offset, late.duration]).toEqual([42, 2, 8]);
    expect(late.gain.events).toEqual([
      ["cancel", 0],
      ["set", 0.5, 42],
      ["ramp", 1, 44],
    ]);
  });

  it("after a jump to undecoded sound, waits for it and reports readiness", async () => {
    const held = heldFetch();
    const prepared = vi.fn();
    const { engine, context } = harness({ fetchAudio: held.fetchAudio, onPrepared: prepared });
    await engine.prepare([song("a", 0, 8000), song("late", 90000, 99000)]);
    expect(prepared).toHaveBeenCalledTimes(1);
    engine.play(0);
    engine.seek(91000, true);
    expect(engine.isPrepared()).toBe(false);
    expect(context.starts.filter((s) => !s.stopped)).toEqual([]);
    held.release("url:/m/late.wav");
    await flush();
    expect(engine.isPrepared()).toBe(true);
    expect(prepared).toHaveBeenCalledTimes(2);
    engine.play(91000);
    expect(context.starts.filter((s) => !s.stopped).map((s) => [s.when, s.offset, s.duration])).toEqual([[0, 1, 8]]);
  });

  it("fetches nothing for a paused seek; play waits for the sound there and then starts it", async () => {
    const prepared = vi.fn();
    const { engine, context, fetched } = harness({ onPrepared: prepared });
    await engine.prepare([song("a", 0, 8000), song("far", 90000, 99000)]);
    engine.seek(50000, false);
    engine.seek(91000, false);
    expect(fetched).toEqual(["url:/m/a.wav"]);
    engine.play(91000);
    expect(context.starts).toEqual([]);
    await flush();
    expect(fetched).toEqual(["url:/m/a.wav", "url:/m/far.wav"]);
    expect(prepared).toHaveBeenCalledTimes(2);
    engine.play(91000);
    expect(context.starts.map((s) => [s.when, s.offset, s.duration])).toEqual([[0, 1, 8]]);
  });

  it("reports an undecodable song when it comes near, once", async () => {
    const { engine, context, failures } = harness();
    context.undecodable.add("url:/m/bad.wav");
    await engine.prepare([song("a", 0, 30000), song("bad", 30000, 38000)]);
    expect(failures).toEqual([]);
    engine.play(0);
    engine.advance(15000);
    await flush();
    engine.advance(16000);
    await flush();
    expect(failures).toEqual([{ clipId: "bad", assetId: "bad", message: "cannot decode url:/m/bad.wav" }]);
  });

  it("holds a bounded number of decoded songs, never dropping those near the playhead", async () => {
    const store = new DecodedAudioStore(2);
    const { engine, context } = harness({ decodedStore: store });
    const songs = [0, 1, 2, 3].map((i) => song(`s${i}`, i * 30000, (i + 1) * 30000));
    await engine.prepare(songs);
    engine.play(0);
    for (let t = 0; t <= 100000; t += 5000) {
      context.currentTime = t / 1000;
      engine.advance(t);
      await flush();
      expect(store.keys().length).toBeLessThanOrEqual(2);
    }
    expect(store.keys()).toEqual(["s2:/m/s2.wav", "s3:/m/s3.wav"]);
    expect(context.starts.map((s) => s.when)).toEqual([0, 30, 60, 90]);
  });
});

describe("skew", () => {
  it.each([
    [49, false, false],
    [50, false, true],
    [-50, false, true],
    [200, true, false],
  ])("a skew of %d ms (skip %s) is reported: %s", async (skew, skip, reported) => {
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const samples: SkewSample[] = [];
    const { context, engine } = harness({ onSkewSample: (s) => samples.push(s) });
    await engine.prepare([segment()]);
    engine.play(1000);
    context.currentTime = 1;
    engine.syncSkew(2000 + skew, skip);
    expect(samples.length).toBe(reported ? 1 : 0);
    expect(info).toHaveBeenCalledTimes(reported ? 1 : 0);
    if (reported) expect(samples[0]).toMatchObject({ playheadMs: 2000 + skew, expectedPlayheadMs: 2000, skewMs: skew });
  });
});

describe("windows of a long sound", () => {
  const W = 20;
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  const long = (extra: Partial<PreviewAudioSegment> = {}) =>
    segment({ segmentKey: "s:0", timelineStartMs: 0, timelineEndMs: 600_000, sourceStartMs: 5000, ...extra });
  /**
   * An extractor whose windows answer at once, or only when released for
   * those listed as held. A stretch that is not a whole window (a lead)
   * fails where its window fails.
   */
  function windows(held: number[] = [], failing: number[] = []) {
    // A call without a window asks for the whole sound.
    const asked: Array<{ path: string } & Partial<AudioWindowRequest>> = [];
    const waiting = new Map<number, () => void>();
    const extractPreviewAudio: ExtractAudio = (path, window) => {
      asked.push({ path, ...window });
      if (!window) return Promise.resolve({ ok: true as const, path: "/cache/whole.wav" });
      const reply = failing.includes(Math.floor(window.startSec / W) * W)
        ? { ok: false as const, message: "past the end" }
        : { ok: true as const, path: `/cache/${window.startSec}.wav` };
      if (!held.includes(window.startSec)) return Promise.resolve(reply);
      return new Promise((resolve) => waiting.set(window.startSec, () => resolve(reply)));
    };
    return { extractPreviewAudio, asked, release: (start: number) => waiting.get(start)?.() };
  }
  /** The harness with windows of sound; each decodes to a full window unless told otherwise. */
  function windowed(x: ReturnType<typeof windows>, options: Partial<PreviewAudioEngineOptions> = {}) {
    const extract = options.extractPreviewAudio ?? x.extractPreviewAudio;
    // Each stretch decodes to the length asked for.
    const extractPreviewAudio: ExtractAudio = async (path, window) => {
      const reply = await extract(path, window);
      if (reply.ok && window && window.durationSec !== W)
        h.context.durations.set(`url:${reply.path}`, window.durationSec);
      return reply;
    };
    const h = harness({ ...options, extractPreviewAudio, windowSec: W });
    h.context.defaultDuration = W;
    return h;
  }
  const live = (context: FakeAudioContext) =>
    context.starts.filter((s) => !s.stopped).map((s) => [s.when, s.offset, s.duration]);

  it("fills a window that left the store again for a later one, but never one that a source still plays", async () => {
    const rate = 100;
    const x = windows();
    const store = DecodedAudioStore.ofWindows(2 * W * rate * 2);
    // Each fetched file is a WAV of the stretch asked for.
    const fetchAudio = async (url: string) => {
      const startSec = Number(/\/cache\/([\d.]+)\.wav$/.exec(url)?.[1]);
      const asked = x.asked.filter((a) => a.startSec === startSec).at(-1);
      return wavFile([fmt(2, rate), data(new Array(2 * rate * (asked?.durationSec ?? W)).fill(0))]);
    };
    const { engine, context } = windowed(x, { decodedStore: store, fetchAudio });
    context.sampleRate = rate;
    const made: AudioBuffer[] = [];
    (context as FakeAudioContext & typeof bufferMaker).createBuffer = (channels, frames, sampleRate) => {
      made.push(bufferMaker.createBuffer(channels, frames, sampleRate));
      return made.at(-1) as AudioBuffer;
    };
    await engine.prepare([long()]);
    engine.play(0);
    const [first, second] = made;
    expect(made).toHaveLength(2);
    // Into the second window and the third: the first left the store, but its source still plays in the schedule.
    for (const at of [16, 36]) {
      context.currentTime = at;
      engine.advance(at * 1000);
      await flush();
    }
    expect(store.keys()).toHaveLength(2);
    expect(made).toHaveLength(4);
    // After a seek nothing plays: the windows there take the two that left; the lead has a shape of its own.
    engine.seek(250_000, true);
    await flush();
    engine.play(250_000);
    expect(made).toHaveLength(5);
    const live = context.starts.filter((s) => !s.stopped).map((s) => [made.indexOf(s.buffer as AudioBuffer), s.offset]);
    // Window 240 from second 255 of the file in the first window's buffer, window 260 in the second's.
    expect(live).toEqual([
      [made.indexOf(first as AudioBuffer), 15],
      [made.indexOf(second as AudioBuffer), 0],
    ]);
  });

  it("asks for the window at the playhead and the next, in stereo at the context's rate, and plays them without a seam", async () => {
    const x = windows();
    const { engine, context, fetched } = windowed(x);
    await engine.prepare([long({ fadeOutMs: 1000, timelineEndMs: 100_000 })]);
    expect(x.asked).toEqual([
      { path: "/m/song.wav", startSec: 0, durationSec: 20, sampleRate: 48000 },
      { path: "/m/song.wav", startSec: 20, durationSec: 20, sampleRate: 48000 },
    ]);
    expect(fetched).toEqual(["url:/cache/0.wav", "url:/cache/20.wav"]);
    engine.play(0);
    expect(live(context)).toEqual([
      [0, 5, 15],
      [15, 0, 20],
    ]);
    // Into the second window: the third is fetched and follows the second exactly.
    context.currentTime = 16;
    engine.advance(16_000);
    await flush();
    expect(x.asked.map((a) => a.startSec)).toEqual([0, 20, 40]);
    expect(live(context)).toEqual([
      [0, 5, 15],
      [15, 0, 20],
      [35, 0, 20],
    ]);
    // One gain envelope for the whole segment, its fade-out at the segment's end.
    const gain = context.starts[0]!.gain;
    expect(context.starts.every((s) => s.gain === gain)).toBe(true);
    expect(gain.events).toEqual([
      ["cancel", 0],
      ["set", 1, 0],
      ["set", 1, 99],
      ["ramp", 0, 100],
    ]);
  });

  it("after a seek, fetches the window there first and starts as soon as that one is decoded", async () => {
    const x = windows([240, 260, 255]);
    const prepared = vi.fn();
    const { engine, context } = windowed(x, { onPrepared: prepared });
    await engine.prepare([long()]);
    engine.play(0);
    x.asked.length = 0;
    engine.seek(250_000, true);
    // A lead from the playhead (second 255 of the file), then the window there and the next.
    expect(x.asked.map((a) => a.startSec)).toEqual([255, 240, 260]);
    expect(engine.isPrepared()).toBe(false);
    expect(live(context)).toEqual([]);
    x.release(240);
    await flush();
    expect(engine.isPrepared()).toBe(true);
    expect(prepared).toHaveBeenCalledTimes(2);
    engine.play(250_000);
    expect(live(context)).toEqual([[0, 15, 5]]);
    // The next window joins the running schedule where the first ends.
    context.currentTime = 1;
    x.release(260);
    await flush();
    expect(live(context)).toEqual([
      [0, 15, 5],
      [5, 0, 20],
    ]);
  });

  it("after a seek, starts from a short lead at the playhead; the window there takes over where the lead ends", async () => {
    const x = windows([240, 260]);
    const prepared = vi.fn();
    const { engine, context } = windowed(x, { onPrepared: prepared });
    await engine.prepare([long({ fadeOutMs: 1000, timelineEndMs: 300_000 })]);
    engine.play(0);
    x.asked.length = 0;
    engine.seek(250_000, true);
    expect(x.asked[0]).toEqual({ path: "/m/song.wav", startSec: 255, durationSec: 3, sampleRate: 48000 });
    await flush();
    // The lead alone makes the engine ready: the whole window is still being made.
    expect(engine.isPrepared()).toBe(true);
    engine.play(250_000);
    expect(live(context)).toEqual([[0, 0, 3]]);
    context.currentTime = 1;
    x.release(240);
    await flush();
    expect(live(context)).toEqual([
      [0, 0, 3],
      [3, 18, 2],
    ]);
    x.release(260);
    await flush();
    expect(live(context)).toEqual([
      [0, 0, 3],
      [3, 18, 2],
      [5, 0, 20],
    ]);
    // One envelope from the lead on, its fade-out at the segment's end.
    expect(context.starts[0]!.gain.events).toEqual([
      ["cancel", 0],
      ["set", 1, 0],
      ["set", 1, 49],
      ["ramp", 0, 50],
    ]);
    // A lead near the window's end asks only up to it.
    engine.pause();
    x.asked.length = 0;
    engine.seek(293_500, true);
    expect(x.asked[0]).toMatchObject({ startSec: 298.5, durationSec: 1.5 });
  });

  it("a short window ends the sound, with the fade-out; a window past the end is not a failure", async () => {
    const x = windows([], [60]);
    const { engine, context, failures } = windowed(x);
    context.durations.set("url:/cache/40.wav", 10);
    await engine.prepare([long({ sourceStartMs: 0, fadeOutMs: 1000 })]);
    engine.seek(41_000, true);
    await flush();
    engine.play(41_000);
    expect(live(context)).toEqual([[0, 1, 9]]);
    expect(context.starts[0]!.gain.events).toEqual([
      ["cancel", 0],
      ["set", 1, 0],
      ["set", 1, 8],
      ["ramp", 0, 9],
    ]);
    // A second segment of the same file asks beyond its end: silence, not a failure.
    await engine.prepare([long({ sourceStartMs: 55_000, timelineEndMs: 30_000 })]);
    engine.play(6000);
    await flush();
    expect(x.asked.map((a) => a.startSec)).toContain(60);
    expect(failures).toEqual([]);
  });

  it("a window that could not be made is no end of the file: a later play past it sounds", async () => {
    const x = windows();
    let failOnce = true;
    const extractPreviewAudio: ExtractAudio = (path, window) => {
      if (window?.startSec === 100 && failOnce) {
        failOnce = false;
        return Promise.resolve({ ok: false, message: "ffmpeg took longer than 60 s" });
      }
      return x.extractPreviewAudio(path, window);
    };
    const { engine, context, failures } = windowed(x, { extractPreviewAudio });
    await engine.prepare([long({ sourceStartMs: 0 })]);
    engine.seek(105_000, true);
    await flush();
    engine.pause();
    engine.seek(150_000, false);
    engine.play(150_000);
    await flush();
    engine.play(150_000);
    expect(live(context)).toEqual([
      [0, 10, 10],
      [10, 0, 20],
    ]);
    expect(failures).toEqual([]);
  });

  it("asks once per play for a window at the playhead that cannot be made, and plays on around it", async () => {
    const x = windows([], [100]);
    let replays = 0;
    const { engine, context } = windowed(x, {
      // As the player does: play again once the sound at the playhead has settled.
      onPrepared: () => {
        if (replays++ < 20) engine.play(105_000);
      },
    });
    await engine.prepare([long({ sourceStartMs: 0 })]);
    engine.play(105_000);
    for (let frame = 0; frame < 5; frame += 1) {
      await flush();
      engine.advance(105_000);
    }
    expect(x.asked.filter((a) => a.startSec === 100)).toHaveLength(1);
    // The clock runs, and the next window sounds when its time comes.
    expect(engine.getExpectedPlayheadMs()).toBe(105_000);
    expect(live(context)).toEqual([[15, 0, 20]]);
    // A new play tries it again.
    engine.pause();
    engine.play(105_000);
    await flush();
    expect(x.asked.filter((a) => a.startSec === 100)).toHaveLength(2);
  });

  it.each([
    { name: "a song of ten minutes is decoded whole", extra: { fileDurationMs: 600_000 }, windowsAsked: [], whole: 1 },
    {
      name: "a video's sound of three minutes is extracted whole",
      extra: { fileDurationMs: 180_000, source: "video" as const, path: "/m/clip.mp4" },
      windowsAsked: [],
      whole: 1,
    },
    {
      name: "a song longer than ten minutes plays in windows",
      extra: { fileDurationMs: 600_001 },
      windowsAsked: [0, 20],
    },
    { name: "a sound of unknown length plays in windows", extra: {}, windowsAsked: [0, 20] },
  ])("$name", async ({ extra, windowsAsked, whole = 0 }) => {
    const x = windows();
    const { engine, context, fetched } = windowed(x);
    // A whole sound lasts beyond the segment; a window, its full length.
    context.defaultDuration = windowsAsked.length > 0 ? W : 600;
    await engine.prepare([long({ sourceStartMs: 0, timelineEndMs: 100_000, ...extra })]);
    expect(x.asked.filter((a) => a.startSec !== undefined).map((a) => a.startSec)).toEqual(windowsAsked);
    // A whole song is read as it is; a whole video's sound is extracted with no window.
    const wholeReads = fetched.filter((url) => url === "url:/m/song.wav" || url === "url:/cache/whole.wav");
    expect(wholeReads).toHaveLength(whole);
    engine.play(0);
    expect(live(context)).toEqual(
      whole
        ? [[0, 0, 100]]
        : [
            [0, 0, 20],
            [20, 0, 20],
          ],
    );
  });

  it("reports a sound whose first window cannot be made", async () => {
    const x = windows([], [0]);
    const { engine, failures, context } = windowed(x);
    await engine.prepare([long({ sourceStartMs: 0 })]);
    expect(failures).toEqual([{ clipId: "s", assetId: "song", message: "past the end" }]);
    engine.play(0);
    expect(context.starts).toEqual([]);
  });

  it("holds the windows of a long song within its sample bound while playing through it", async () => {
    const x = windows();
    const windowSamples = W * 48_000 * 2;
    const store = DecodedAudioStore.ofWindows(3 * windowSamples);
    const { engine, context } = windowed(x, { decodedStore: store });
    await engine.prepare([long({ sourceStartMs: 0 })]);
    engine.play(0);
    for (let t = 0; t <= 300; t += 5) {
      context.currentTime = t;
      engine.advance(t * 1000);
      await flush();
      expect(store.weight()).toBeLessThanOrEqual(3 * windowSamples);
    }
    // Every window of the way was played once, each where the one before it
    // ends, up to the one after the playhead's.
    const played = context.starts.map((s) => [s.when, s.offset, s.duration]);
    expect(played).toEqual(Array.from({ length: 17 }, (_, i) => [i * W, 0, W]));
  });
});
