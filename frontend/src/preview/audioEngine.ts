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
  buffer: AudioBuffer | undefined;
  gainNode: GainNodeLike;
  decodeFailed: boolean;
}

async function defaultFetchAudio(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Failed to fetch audio: ${url}`);
  return response.arrayBuffer();
}

const messageOf = (error: unknown): string =>
  error instanceof Error && error.message !== "" ? error.message : DECODE_FAILED;

export class PreviewAudioEngine {
  private context: AudioContextLike | undefined;
  private master: GainNodeLike | undefined;
  private masterGainValue = 1;
  private clips = new Map<string, ClipState>();
  private readonly store: DecodedAudioStore;
  private pending = new Map<string, Promise<AudioBuffer>>();
  private active: BufferSourceLike[] = [];
  private anchor: { contextTime: number; playheadMs: number } | undefined;
  private playing = false;
  private prepared = false;
  private disposed = false;
  /** Raised by every preparation, so that a stale one cannot finish. */
  private preparation = 0;
  private readonly options: PreviewAudioEngineOptions;

  constructor(options: PreviewAudioEngineOptions) {
    this.options = options;
    this.store = options.decodedStore ?? new DecodedAudioStore();
  }

  async prepare(segments: ReadonlyArray<PreviewAudioSegment>): Promise<void> {
    if (this.disposed) return;
    const run = ++this.preparation;
    this.stopAll();
    this.anchor = undefined;
    this.prepared = false;
    this.clips = new Map();
    this.pending = new Map();
    // Sounds that left the timeline go; the others stay decoded.
    this.store.retain(new Set(segments.map(bufferKey)));
    const { context, master } = this.ensureContext();
    const failures: DecodeFailure[] = [];
    await Promise.all(
      segments.map(async (segment) => {
        const gainNode = context.createGain();
        gainNode.connect(master);
        const state: ClipState = { ...segment, buffer: undefined, gainNode, decodeFailed: false };
        this.clips.set(segment.segmentKey, state);
        try {
          state.buffer = await this.loadBuffer(segment, context);
        } catch (error) {
          state.decodeFailed = true;
          gainNode.gain.setValueAtTime(0, context.currentTime);
          failures.push({ clipId: segment.clipId, assetId: segment.assetId, message: messageOf(error) });
        }
      }),
    );
    if (this.disposed || run !== this.preparation) return;
    for (const failure of failures) this.options.onDecodeFailure(failure);
    this.prepared = true;
    this.options.onPrepared?.();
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
      this.playing = false;
      return;
    }
    this.playing = true;
    if (this.prepared && !this.disposed) this.scheduleFrom(playheadMs);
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
    this.preparation += 1;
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

  private loadBuffer(segment: PreviewAudioSegment, context: AudioContextLike): Promise<AudioBuffer> {
    const key = bufferKey(segment);
    const cached = this.store.get(key);
    if (cached) return Promise.resolve(cached);
    const pending = this.pending.get(key);
    if (pending) return pending;
    const load = this.decodeAsset(segment, context).then(
      (buffer) => {
        if (this.pending.get(key) === load) this.pending.delete(key);
        if (!this.disposed) this.store.set(key, buffer);
        return buffer;
      },
      (error: unknown) => {
        if (this.pending.get(key) === load) this.pending.delete(key);
        throw error;
      },
    );
    this.pending.set(key, load);
    return load;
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
    for (const state of this.clips.values()) {
      if (state.decodeFailed || !state.buffer) continue;
      if (state.timelineEndMs <= p) continue;
      const delay = Math.max(0, state.timelineStartMs - p) / 1000;
      const elapsed = Math.max(0, p - state.timelineStartMs) / 1000;
      const offset = state.sourceStartMs / 1000 + elapsed;
      const remaining = (state.timelineEndMs - Math.max(p, state.timelineStartMs)) / 1000;
      const left = state.buffer.duration - offset;
      const duration = Math.min(remaining, left);
      if (!(left > 0) || !(duration > 0)) continue;
      const source = context.createBufferSource();
      source.buffer = state.buffer;
      source.connect(state.gainNode);
      const start = t + delay;
      programEnvelope(state.gainNode.gain, state, start, duration, elapsed);
      source.start(start, offset, duration);
      this.active.push(source);
    }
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
  }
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
