// Plays the composition's sound while the preview runs, on the web view's
// audio clock, and tells the player where that clock says the playhead is.
import { bufferKey, type PreviewAudioSegment } from "./audioSegments";
import { DecodedAudioStore } from "./decodedAudio";

export const SKEW_REPORT_MS = 50;
export const EXTRACT_FAILED_MESSAGE = "Preview audio extract failed";
const DECODE_FAILED = "Audio decode failed";

export interface AudioParamLike {
  value: number;
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
  cancelScheduledValues(time: number): unknown;
}
export interface GainNodeLike {
  gain: AudioParamLike;
  connect(target: unknown): unknown;
  disconnect?(): void;
}
export interface BufferSourceLike {
  buffer: AudioBuffer | null;
  connect(target: unknown): unknown;
  start(when: number, offset: number, duration: number): void;
  stop(): void;
}
export interface AudioContextLike {
  readonly currentTime: number;
  readonly destination: unknown;
  createGain(): GainNodeLike;
  createBufferSource(): BufferSourceLike;
  decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer>;
  resume(): Promise<void>;
  close(): Promise<void>;
}

export interface SkewSample {
  playheadMs: number;
  expectedPlayheadMs: number;
  skewMs: number;
  timestamp: number;
  skipSkewCheck?: boolean;
}

export interface DecodeFailure {
  clipId: string;
  assetId: string;
  message: string;
}

export type ExtractAudio = (path: string) => Promise<{ ok: true; path: string } | { ok: false; message: string }>;

export interface PreviewAudioEngineOptions {
  resolveSrc: (path: string) => string;
  onDecodeFailure: (failure: DecodeFailure) => void;
  onSkewSample?: (sample: SkewSample) => void;
  /** Every sample, reported or not; for measurements. */
  onSkewMeasured?: (sample: SkewSample) => void;
  onPrepared?: () => void;
  fetchAudio?: (url: string) => Promise<ArrayBuffer>;
  extractPreviewAudio?: ExtractAudio;
  createContext?: () => AudioContextLike;
  /** Decoded sounds shared with the engines before and after this one. */
  decodedStore?: DecodedAudioStore;
}

interface ClipState extends PreviewAudioSegment {
  /** The decoded sound's key: the asset and its file. */
  key: string;
  /** Made when the segment first needs it. */
  gainNode: GainNodeLike | undefined;
  decodeFailed: boolean;
}

/**
 * Sounds are decoded only when their segments come this close to the
 * playhead (or sound at it): a long project holds hundreds of songs, and
 * decoding them all up front takes seconds and holds every one in memory.
 * The window is wide enough to cover the decode of the next song while the
 * current one plays.
 */
export const DECODE_LOOKAHEAD_MS = 20_000;

async function defaultFetchAudio(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Failed to fetch audio: ${url}`);
  return response.arrayBuffer();
}

const messageOf = (error: unknown): string =>
  error instanceof Error && error.message !== "" ? error.message : DECODE_FAILED;

const inWindow = (state: PreviewAudioSegment, p: number): boolean =>
  state.timelineEndMs > p && state.timelineStartMs < p + DECODE_LOOKAHEAD_MS;

export class PreviewAudioEngine {
  private context: AudioContextLike | undefined;
  private master: GainNodeLike | undefined;
  private masterGainValue = 1;
  private clips = new Map<string, ClipState>();
  private readonly store: DecodedAudioStore;
  private pending = new Map<string, Promise<void>>();
  private active: BufferSourceLike[] = [];
  /** Segments already scheduled from the current anchor. */
  private scheduled = new Set<string>();
  private anchor: { contextTime: number; playheadMs: number } | undefined;
  /** Where the decode window was last placed. */
  private windowAt = 0;
  private playing = false;
  private prepared = false;
  private disposed = false;
  /** Raised by every jump of the window, so that only the latest one reports readiness. */
  private jumps = 0;
  private readonly options: PreviewAudioEngineOptions;

  constructor(options: PreviewAudioEngineOptions) {
    this.options = options;
    this.store = options.decodedStore ?? new DecodedAudioStore();
  }

  /** Takes the composition's sound and decodes what lies near `playheadMs`. */
  async prepare(segments: ReadonlyArray<PreviewAudioSegment>, playheadMs = 0): Promise<void> {
    if (this.disposed) return;
    this.stopAll();
    this.anchor = undefined;
    this.prepared = false;
    this.clips = new Map();
    this.pending = new Map();
    // Sounds that left the timeline go; the others stay decoded.
    this.store.retain(new Set(segments.map(bufferKey)));
    this.ensureContext();
    for (const segment of segments) {
      this.clips.set(segment.segmentKey, {
        ...segment,
        key: bufferKey(segment),
        gainNode: undefined,
        decodeFailed: false,
      });
    }
    await this.moveWindow(playheadMs, true);
  }

  isPrepared(): boolean {
    return this.prepared;
  }

  play(playheadMs: number): void {
    if (this.disposed) return;
    const context = this.ensureContext().context;
    context.resume().catch(() => undefined);
    this.playing = true;
    this.stopAll();
    this.anchor = undefined;
    void this.moveWindow(playheadMs, false);
    if (this.prepared) this.scheduleFrom(playheadMs);
  }

  pause(): void {
    this.playing = false;
    this.anchor = undefined;
    this.stopAll();
  }

  seek(playheadMs: number, playing: boolean): void {
    this.stopAll();
    this.anchor = undefined;
    if (!playing) {
      // Nothing is decoded for a paused seek: a scrub across a long project
      // would decode every song it passes. Play decodes what it needs.
      this.playing = false;
      return;
    }
    if (this.disposed) return;
    this.playing = true;
    void this.moveWindow(playheadMs, false);
    if (this.prepared) this.scheduleFrom(playheadMs);
  }

  /**
   * Called on every frame while playing: songs entering the decode window
   * are fetched now, and each is scheduled on the running clock as soon as
   * it is decoded, long before it must sound.
   */
  advance(playheadMs: number): void {
    if (this.disposed || !this.playing) return;
    this.windowAt = playheadMs;
    for (const state of this.clips.values()) {
      if (state.decodeFailed || !inWindow(state, playheadMs)) continue;
      if (!this.store.has(state.key) && !this.pending.has(state.key)) void this.load(state.key);
    }
  }

  setMasterGain(value: number): void {
    this.masterGainValue = Math.min(1, Math.max(0, value));
    if (this.master && this.context) this.master.gain.setValueAtTime(this.masterGainValue, this.context.currentTime);
    if (this.master) this.master.gain.value = this.masterGainValue;
  }

  getExpectedPlayheadMs(): number | undefined {
    if (!this.anchor || !this.context) return undefined;
    return this.anchor.playheadMs + (this.context.currentTime - this.anchor.contextTime) * 1000;
  }

  syncSkew(playheadMs: number, skipCheck = false): void {
    if (!this.playing || !this.anchor || !this.context) return;
    const expected = this.getExpectedPlayheadMs() as number;
    const sample: SkewSample = {
      playheadMs,
      expectedPlayheadMs: expected,
      skewMs: playheadMs - expected,
      timestamp: Date.now(),
      ...(skipCheck ? { skipSkewCheck: true } : {}),
    };
    this.options.onSkewMeasured?.(sample);
    if (skipCheck || Math.abs(sample.skewMs) < SKEW_REPORT_MS) return;
    console.info("[preview-audio] skew", sample);
    this.options.onSkewSample?.(sample);
  }

  dispose(): void {
    this.pause();
    this.disposed = true;
    this.jumps += 1;
    this.clips = new Map();
    this.pending = new Map();
    this.prepared = false;
    this.context?.close().catch(() => undefined);
    this.context = undefined;
    this.master = undefined;
    this.masterGainValue = 1;
  }

  private ensureContext(): { context: AudioContextLike; master: GainNodeLike } {
    if (!this.context || !this.master) {
      const context = this.options.createContext
        ? this.options.createContext()
        : (new AudioContext() as unknown as AudioContextLike);
      const master = context.createGain();
      master.gain.value = this.masterGainValue;
      master.connect(context.destination);
      this.context = context;
      this.master = master;
    }
    return { context: this.context, master: this.master };
  }

  private windowKeys(p: number): Set<string> {
    const keys = new Set<string>();
    for (const state of this.clips.values()) if (!state.decodeFailed && inWindow(state, p)) keys.add(state.key);
    return keys;
  }

  /**
   * Places the decode window at `p` after a jump (a new preparation, a play
   * or a seek). Where everything in it is decoded already the engine stays
   * prepared; otherwise it is unprepared until the window's sounds have
   * settled, and then reports readiness (unless a later jump came first).
   */
  private async moveWindow(p: number, fromPrepare: boolean): Promise<void> {
    this.windowAt = p;
    const ticket = ++this.jumps;
    const missing = [...this.windowKeys(p)].filter((key) => !this.store.has(key));
    if (missing.length === 0 && (this.prepared || !fromPrepare)) {
      this.prepared = true;
      return;
    }
    this.prepared = false;
    await Promise.all(missing.map((key) => this.pending.get(key) ?? this.load(key)));
    if (this.disposed || ticket !== this.jumps) return;
    this.prepared = true;
    this.options.onPrepared?.();
  }

  /** Decodes one sound (shared by every segment of it) and settles its segments. Never rejects. */
  private load(key: string): Promise<void> {
    const states = this.clips;
    const first = [...states.values()].find((state) => state.key === key) as ClipState;
    const context = this.ensureContext().context;
    const load = this.decodeAsset(first, context).then(
      (buffer) => {
        if (this.pending.get(key) === load) this.pending.delete(key);
        if (this.disposed || this.clips !== states) return;
        this.store.set(key, buffer, this.windowKeys(this.windowAt));
        this.scheduleArrival(key, buffer);
      },
      (error: unknown) => {
        if (this.pending.get(key) === load) this.pending.delete(key);
        if (!this.disposed && this.clips === states) this.markFailed(key, messageOf(error));
      },
    );
    this.pending.set(key, load);
    return load;
  }

  /** A sound that cannot be decoded mutes its segments for this preparation; each is reported once. */
  private markFailed(key: string, message: string): void {
    const { context, master } = this.ensureContext();
    for (const state of this.clips.values()) {
      if (state.key !== key || state.decodeFailed) continue;
      state.decodeFailed = true;
      state.gainNode ??= connectedGain(context, master);
      state.gainNode.gain.setValueAtTime(0, context.currentTime);
      this.options.onDecodeFailure({ clipId: state.clipId, assetId: state.assetId, message });
    }
  }

  private async decodeAsset(segment: PreviewAudioSegment, context: AudioContextLike): Promise<AudioBuffer> {
    const fetchAudio = this.options.fetchAudio ?? defaultFetchAudio;
    const extract = this.options.extractPreviewAudio;
    let nativeError: string | undefined;
    let extractError: string | undefined;
    if (!(segment.source === "video" && extract)) {
      try {
        return await context.decodeAudioData(await fetchAudio(this.options.resolveSrc(segment.path)));
      } catch (error) {
        nativeError = messageOf(error);
      }
    }
    if (extract) {
      try {
        const reply = await extract(segment.path);
        if (!reply.ok) {
          extractError = reply.message;
        } else {
          return await context.decodeAudioData(await fetchAudio(this.options.resolveSrc(reply.path)));
        }
      } catch (error) {
        extractError = messageOf(error);
      }
    }
    throw new Error(failureMessage(segment.source, extractError, nativeError));
  }

  private scheduleFrom(p: number): void {
    const { context } = this.ensureContext();
    const t = context.currentTime;
    this.anchor = { contextTime: t, playheadMs: p };
    this.scheduled = new Set();
    for (const state of this.clips.values()) {
      if (state.decodeFailed || state.timelineEndMs <= p) continue;
      const buffer = this.store.get(state.key);
      if (buffer) this.scheduleState(state, buffer, t, p);
    }
  }

  /**
   * A sound decoded while playing joins the running schedule exactly where
   * a scheduling from the audio clock's playhead would have put it.
   */
  private scheduleArrival(key: string, buffer: AudioBuffer): void {
    if (!this.playing || !this.anchor || !this.context) return;
    const t = this.context.currentTime;
    const p = this.getExpectedPlayheadMs() as number;
    for (const state of this.clips.values()) {
      if (state.key !== key || state.decodeFailed || this.scheduled.has(state.segmentKey)) continue;
      if (state.timelineEndMs > p) this.scheduleState(state, buffer, t, p);
    }
  }

  /** One segment played from playhead `p` (ms) on the audio clock at `t` (s). */
  private scheduleState(state: ClipState, buffer: AudioBuffer, t: number, p: number): void {
    const { context, master } = this.ensureContext();
    const delay = Math.max(0, state.timelineStartMs - p) / 1000;
    const elapsed = Math.max(0, p - state.timelineStartMs) / 1000;
    const offset = state.sourceStartMs / 1000 + elapsed;
    const remaining = (state.timelineEndMs - Math.max(p, state.timelineStartMs)) / 1000;
    const left = buffer.duration - offset;
    const duration = Math.min(remaining, left);
    if (!(left > 0) || !(duration > 0)) return;
    state.gainNode ??= connectedGain(context, master);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(state.gainNode);
    const start = t + delay;
    programEnvelope(state.gainNode.gain, state, start, duration, elapsed);
    source.start(start, offset, duration);
    this.active.push(source);
    this.scheduled.add(state.segmentKey);
  }

  private stopAll(): void {
    for (const source of this.active) {
      try {
        source.stop();
      } catch {
        // A source that has already ended cannot be stopped again.
      }
    }
    this.active = [];
    this.scheduled = new Set();
  }
}

function connectedGain(context: AudioContextLike, master: GainNodeLike): GainNodeLike {
  const node = context.createGain();
  node.connect(master);
  return node;
}

export function failureMessage(
  source: PreviewAudioSegment["source"],
  extractError: string | undefined,
  nativeError: string | undefined,
): string {
  if (source === "video") return extractError ?? nativeError ?? DECODE_FAILED;
  if (nativeError !== undefined && (extractError === undefined || extractError === EXTRACT_FAILED_MESSAGE)) {
    return nativeError;
  }
  return extractError ?? nativeError ?? DECODE_FAILED;
}

/** Fades of one scheduled piece, measured from the segment's own start. */
export function programEnvelope(
  param: AudioParamLike,
  segment: Pick<PreviewAudioSegment, "gain" | "fadeInMs" | "fadeOutMs">,
  start: number,
  duration: number,
  elapsed: number,
): void {
  const g = Math.min(1, Math.max(0, segment.gain));
  const fadeIn = segment.fadeInMs / 1000;
  const fadeOut = segment.fadeOutMs / 1000;
  const end = start + duration;
  param.cancelScheduledValues(0);
  const initial = segment.fadeInMs <= 0 ? g : g * Math.min(1, Math.max(0, elapsed / fadeIn));
  param.setValueAtTime(initial, start);
  if (fadeIn > 0 && fadeIn - elapsed > 0) param.linearRampToValueAtTime(g, start + (fadeIn - elapsed));
  if (fadeOut > 0) {
    const fadeStart = Math.max(start, end - fadeOut);
    if (fadeStart < end) {
      param.setValueAtTime(g, fadeStart);
      param.linearRampToValueAtTime(0, end);
    }
  }
}
