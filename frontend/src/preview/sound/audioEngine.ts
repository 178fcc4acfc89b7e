// Plays the composition's sound while the preview runs, on the web view's
// audio clock, and tells the player where that clock says the playhead is.
import type { PreviewAudioWindow } from "../../native/previewClients";
import { bufferKey, type PreviewAudioSegment } from "./audioSegments";
import { DecodedAudioStore, windowKey } from "./decodedAudio";
import { readPcmWav, readSoundStream, toAudioBuffer, type BufferMaker } from "./pcmWav";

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
  disconnect?(): void;
}
export interface AudioContextLike {
  readonly currentTime: number;
  /** The rate the context plays at; windows of sound are made at it. */
  readonly sampleRate?: number;
  readonly destination: unknown;
  createGain(): GainNodeLike;
  createBufferSource(): BufferSourceLike;
  decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer>;
  /** Where the context can make buffers, 16-bit WAV files are read without its decoder. */
  createBuffer?(channels: number, frames: number, sampleRate: number): AudioBuffer;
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

/** One stretch of a file's sound, in stereo at the given rate. */
export type AudioWindowRequest = PreviewAudioWindow;

export type ExtractAudio = (
  path: string,
  window?: AudioWindowRequest,
) => Promise<{ ok: true; path: string } | { ok: false; message: string }>;

export interface PreviewAudioEngineOptions {
  resolveSrc: (path: string) => string;
  onDecodeFailure: (failure: DecodeFailure) => void;
  onSkewSample?: (sample: SkewSample) => void;
  /** Every sample, reported or not; for measurements. */
  onSkewMeasured?: (sample: SkewSample) => void;
  onPrepared?: () => void;
  /** A file's bytes, whole or as they arrive. */
  fetchAudio?: (url: string) => Promise<ArrayBuffer | ReadableStream<Uint8Array>>;
  extractPreviewAudio?: ExtractAudio;
  createContext?: () => AudioContextLike;
  /** Decoded sounds shared with the engines before and after this one. */
  decodedStore?: DecodedAudioStore;
  /**
   * With an extractor: every long sound (see `LONG_SOUND_MS`) is extracted
   * and decoded in windows of this many seconds of the file, the one at the
   * playhead and the next, instead of whole. A song of hours then costs only
   * its windows.
   */
  windowSec?: number;
}

interface ClipState extends PreviewAudioSegment {
  /** The decoded sound's key: the asset and its file. */
  key: string;
  /** The length of its windows in seconds; infinite for a sound decoded whole. */
  windowSec: number;
  /** Made when the segment first needs it. */
  gainNode: GainNodeLike | undefined;
  decodeFailed: boolean;
  /** The fades as programmed from the current anchor: clock times in seconds. */
  envelope: { start: number; elapsed: number; end: number } | undefined;
}

/** The window length of the preview: short enough to make and decode at once, long enough to fetch the next in time. */
export const AUDIO_WINDOW_SEC = 20;

/**
 * After a play or a seek to where no window is decoded, the sound starts
 * from a lead of this many seconds from the playhead, a fraction of a
 * window's cost to make and decode; the whole window follows and takes over
 * where the lead ends.
 */
export const LEAD_WINDOW_SEC = 3;

/**
 * Sounds longer than this, or of unknown length, are played in windows; the
 * shorter ones, every ordinary song and clip, are decoded whole: one read
 * and no tool run per window, for what a few minutes of sound hold in memory.
 */
export const LONG_SOUND_MS = 10 * 60_000;

/** The default rate of windows when the context does not say its own. */
const DEFAULT_RATE = 48_000;

/**
 * Sounds are decoded only when their segments come this close to the
 * playhead (or sound at it): a long project holds hundreds of songs, and
 * decoding them all up front takes seconds and holds every one in memory.
 * The window is wide enough to cover the decode of the next song while the
 * current one plays.
 */
export const DECODE_LOOKAHEAD_MS = 20_000;

async function defaultFetchAudio(url: string): Promise<ArrayBuffer | ReadableStream<Uint8Array>> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Failed to fetch audio: ${url}`);
  return response.body ?? response.arrayBuffer();
}

const makesBuffers = (context: AudioContextLike): context is AudioContextLike & BufferMaker =>
  typeof context.createBuffer === "function";

const messageOf = (error: unknown): string =>
  error instanceof Error && error.message !== "" ? error.message : DECODE_FAILED;

const inWindow = (state: PreviewAudioSegment, p: number): boolean =>
  state.timelineEndMs > p && state.timelineStartMs < p + DECODE_LOOKAHEAD_MS;

/** The second of the file a segment sounds at timeline ms `p` (clamped to the segment's start). */
const fileSecondAt = (state: PreviewAudioSegment, p: number): number =>
  state.sourceStartMs / 1000 + Math.max(0, p - state.timelineStartMs) / 1000;

/** Where in the file a segment's sound ends. */
const fileEndOf = (state: PreviewAudioSegment): number =>
  state.sourceStartMs / 1000 + Math.max(0, state.timelineEndMs - state.timelineStartMs) / 1000;

/** A window is taken for the last of its sound when it is shorter than asked by more than a few samples. */
const isShortWindow = (duration: number, windowSec: number, rate: number): boolean => duration < windowSec - 4 / rate;

export class PreviewAudioEngine {
  private context: AudioContextLike | undefined;
  private master: GainNodeLike | undefined;
  private masterGainValue = 1;
  private clips = new Map<string, ClipState>();
  private readonly store: DecodedAudioStore;
  private pending = new Map<string, Promise<void>>();
  private active: BufferSourceLike[] = [];
  /** Pieces (a segment's window) already scheduled from the current anchor. */
  private scheduled = new Set<string>();
  /**
   * Where each sound's file was found to end, in seconds, by its key: a
   * guess from a window that came back short, so it holds only until the
   * next seek or play from a pause, and a full window past it undoes it.
   */
  private soundEnds = new Map<string, number>();
  /**
   * Windows that could not be made since the last seek or play from a
   * pause: not asked for again meanwhile, as every frame and every
   * readiness would ask for them again and crowd out the windows that can be.
   */
  private unavailable = new Set<string>();
  /** The latest lead of each windowed sound, by its key. */
  private leads = new Map<string, Lead>();
  /** The lead being made for each windowed sound, by its key. */
  private pendingLeads = new Map<string, { index: number; startSec: number; load: Promise<void> }>();
  /** Where the lead scheduled for a segment's window ends, in the file's seconds, by piece id. */
  private leadEnds = new Map<string, number>();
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
    this.dropClips();
    this.pending = new Map();
    this.dropLeads();
    this.pendingLeads = new Map();
    this.forgetGuesses();
    // Sounds that left the timeline go; the others stay decoded.
    this.store.retain(new Set(segments.map(bufferKey)));
    this.ensureContext();
    for (const segment of segments) {
      this.clips.set(segment.segmentKey, {
        ...segment,
        key: bufferKey(segment),
        windowSec: this.windowSecOf(segment),
        gainNode: undefined,
        decodeFailed: false,
        envelope: undefined,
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
    // A play after the sound at the playhead settled keeps what it learnt;
    // a play from a pause tries again what failed before.
    if (!this.playing) this.forgetGuesses();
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
    this.forgetGuesses();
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
    const { now, ahead } = this.piecesNear(playheadMs);
    for (const [key, piece] of [...now, ...ahead]) {
      if (this.store.has(key)) {
        // Held from an earlier play: it joins the schedule when it comes near.
        if (this.anchor && !this.scheduled.has(pieceId(piece.state, piece.index))) this.schedulePieces(piece.state);
      } else if (!this.pending.has(key)) {
        void this.load(key, piece.state, piece.index);
      }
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
    this.dropClips();
    this.pending = new Map();
    this.dropLeads();
    this.pendingLeads = new Map();
    this.prepared = false;
    this.context?.close().catch(() => undefined);
    this.context = undefined;
    this.master = undefined;
    this.masterGainValue = 1;
  }

  /**
   * A segment's gain goes with the preparation it was made for: a node left
   * connected to the master stays in the audio graph, and keeps being
   * rendered, for as long as the context runs.
   */
  private dropClips(): void {
    for (const state of this.clips.values()) state.gainNode?.disconnect?.();
    this.clips = new Map();
  }

  /** Leads go with the preparation they were made for; their buffers serve the next ones. */
  private dropLeads(): void {
    for (const lead of this.leads.values()) this.store.release(lead.buffer);
    this.leads = new Map();
  }

  /**
   * The sound of a file: 16-bit PCM WAV read here where the context makes
   * buffers (as it arrives, when it comes as a stream), into a released
   * buffer of its shape that no source plays when there is one; anything
   * else by the context's decoder.
   */
  private async decodeBytes(
    context: AudioContextLike,
    data: ArrayBuffer | ReadableStream<Uint8Array>,
  ): Promise<AudioBuffer> {
    if (!makesBuffers(context)) {
      return context.decodeAudioData(data instanceof ArrayBuffer ? data : await new Response(data).arrayBuffer());
    }
    const playing = new Set(this.active.map((source) => source.buffer));
    const maker: BufferMaker = {
      createBuffer: (channels, frames, rate) =>
        this.store.reuse(channels, frames, rate, playing) ?? context.createBuffer(channels, frames, rate),
    };
    let bytes: ArrayBuffer;
    try {
      const read = data instanceof ArrayBuffer ? data : await readSoundStream(data, maker);
      if (!(read instanceof ArrayBuffer)) return read;
      bytes = read;
      const wav = readPcmWav(bytes);
      if (wav) return toAudioBuffer(wav, maker);
    } catch (error) {
      // Bytes held whole with a rate or channel count the context cannot
      // make a buffer of go to its decoder, which converts; a stream read
      // half way (broken off, or refused its buffer) is a failed read.
      if (!(data instanceof ArrayBuffer)) throw error;
      bytes = data;
    }
    return context.decodeAudioData(bytes);
  }

  private forgetGuesses(): void {
    this.soundEnds = new Map();
    this.unavailable = new Set();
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

  /** The window length a segment's sound is played in: only a long sound, and only with an extractor, has windows. */
  private windowSecOf(segment: PreviewAudioSegment): number {
    const long = segment.fileDurationMs === undefined || segment.fileDurationMs > LONG_SOUND_MS;
    return this.options.windowSec !== undefined && this.options.extractPreviewAudio && long
      ? this.options.windowSec
      : Number.POSITIVE_INFINITY;
  }

  /** The key a segment's piece `index` is decoded under: the whole sound's, or its window's. */
  private pieceKey(state: ClipState, index: number): string {
    return Number.isFinite(state.windowSec) ? windowKey(state.key, index) : state.key;
  }

  private indexAt(state: ClipState, second: number): number {
    return Number.isFinite(state.windowSec) ? Math.floor(second / state.windowSec) : 0;
  }

  /** Where a segment's sound ends in its file: its own end, or the file's when that comes first. */
  private spanEnd(state: ClipState): number {
    return Math.min(fileEndOf(state), this.soundEnds.get(state.key) ?? Number.POSITIVE_INFINITY);
  }

  /**
   * The pieces to decode for playhead `p`: for every segment sounding at it
   * or starting soon, the window it sounds in (`now`), and the window after
   * (`ahead`), so that the next is ready when the playhead reaches it.
   */
  private piecesNear(p: number): { now: Map<string, Piece>; ahead: Map<string, Piece> } {
    const now = new Map<string, Piece>();
    const ahead = new Map<string, Piece>();
    for (const state of this.clips.values()) {
      if (state.decodeFailed || !inWindow(state, p)) continue;
      const index = this.indexAt(state, fileSecondAt(state, p));
      const key = this.pieceKey(state, index);
      if (!now.has(key) && !this.unavailable.has(key)) now.set(key, { state, index });
      if ((index + 1) * state.windowSec < this.spanEnd(state)) {
        const next = this.pieceKey(state, index + 1);
        if (!ahead.has(next) && !this.unavailable.has(next)) ahead.set(next, { state, index: index + 1 });
      }
    }
    return { now, ahead };
  }

  private windowKeys(p: number): Set<string> {
    const { now, ahead } = this.piecesNear(p);
    return new Set([...now.keys(), ...ahead.keys()]);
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
    const { now, ahead } = this.piecesNear(p);
    const missing = [...now].filter(([key, piece]) => !this.store.has(key) && !this.leadCovers(piece, p));
    const start = (entries: Array<[string, Piece]>) =>
      entries.map(([key, { state, index }]) => this.pending.get(key) ?? this.load(key, state, index));
    // What sounds at the playhead is asked for first: a lead of a windowed
    // sound (unless preparing, when nothing waits to play) beside its whole
    // window, and whichever comes first starts it; the windows after follow.
    const led = missing.map(([key, piece]) =>
      !fromPrepare && Number.isFinite(piece.state.windowSec) ? this.loadLead(key, piece, p) : undefined,
    );
    const waited = start(missing).map((load, i) => (led[i] ? Promise.race([led[i], load]) : load));
    void Promise.all(start([...ahead].filter(([key]) => !this.store.has(key))));
    if (missing.length === 0 && (this.prepared || !fromPrepare)) {
      this.prepared = true;
      return;
    }
    this.prepared = false;
    await Promise.all(waited);
    if (this.disposed || ticket !== this.jumps) return;
    this.prepared = true;
    this.options.onPrepared?.();
  }

  /** Whether the lead of a piece's sound holds its sound at playhead `p`. */
  private leadCovers({ state, index }: Piece, p: number): boolean {
    const lead = this.leads.get(state.key);
    if (!lead || lead.index !== index) return false;
    const second = fileSecondAt(state, p);
    return second >= lead.startSec && second < lead.startSec + lead.buffer.duration;
  }

  /**
   * Decodes a lead of the piece's window from the playhead and schedules it.
   * Settles once the lead is decoded, or, when it cannot be had, once the
   * whole window (asked for beside it) has settled. Never rejects.
   */
  private loadLead(key: string, piece: Piece, p: number): Promise<void> {
    const { state, index } = piece;
    const second = fileSecondAt(state, p);
    // A lead still being made from a little before serves a jump this close
    // (the picture runs on while the sound is awaited): asking again would
    // only queue behind it.
    const making = this.pendingLeads.get(state.key);
    if (
      making &&
      making.index === index &&
      second >= making.startSec &&
      second < making.startSec + LEAD_WINDOW_SEC / 2
    ) {
      return making.load;
    }
    // Whole milliseconds: the window that follows is cut at the same sample.
    const startSec = Math.floor(second * 1000) / 1000;
    const load = this.makeLead(key, piece, startSec).finally(() => {
      if (this.pendingLeads.get(state.key)?.load === load) this.pendingLeads.delete(state.key);
    });
    this.pendingLeads.set(state.key, { index, startSec, load });
    return load;
  }

  private async makeLead(key: string, { state, index }: Piece, startSec: number): Promise<void> {
    const states = this.clips;
    const context = this.ensureContext().context;
    const durationSec = Math.min(LEAD_WINDOW_SEC, (index + 1) * state.windowSec - startSec);
    try {
      if (!(durationSec > 0)) throw new Error(DECODE_FAILED);
      const buffer = await this.decodeStretch(state, { startSec, durationSec }, context);
      if (this.disposed || this.clips !== states) return;
      if (buffer.duration > 0) {
        const replaced = this.leads.get(state.key);
        if (replaced) this.store.release(replaced.buffer);
        this.leads.set(state.key, { index, startSec, buffer });
      }
      this.scheduleArrival(state.key);
    } catch {
      await this.pending.get(key);
    }
  }

  /** Decodes one piece of a sound (shared by every segment of it) and settles its segments. Never rejects. */
  private load(key: string, first: ClipState, index: number): Promise<void> {
    const states = this.clips;
    const context = this.ensureContext().context;
    const windowed = Number.isFinite(first.windowSec);
    const decoding = windowed ? this.decodeWindow(first, index, context) : this.decodeAsset(first, context);
    const load = decoding.then(
      (buffer) => {
        if (this.pending.get(key) === load) this.pending.delete(key);
        if (this.disposed || this.clips !== states) return;
        this.noteEnd(first, index, buffer);
        this.store.set(key, buffer, this.windowKeys(this.windowAt));
        this.scheduleArrival(first.key);
      },
      (error: unknown) => {
        if (this.pending.get(key) === load) this.pending.delete(key);
        if (this.disposed || this.clips !== states) return;
        if (windowed && !this.isFirstPiece(first, index)) {
          // A later window that cannot be had (past the file's end, or a
          // tool run that failed or ran out of time) is silence, not the
          // file's end: the windows after it still play.
          this.unavailable.add(key);
          return;
        }
        this.markFailed(first.key, messageOf(error));
      },
    );
    this.pending.set(key, load);
    return load;
  }

  /** A whole sound, or a window shorter than asked, tells where the file ends. */
  private noteEnd(state: ClipState, index: number, buffer: AudioBuffer): void {
    const w = state.windowSec;
    const windowed = Number.isFinite(w);
    const rate = this.context?.sampleRate ?? DEFAULT_RATE;
    if (windowed && !isShortWindow(buffer.duration, w, rate)) {
      // Sound to the window's end: an earlier short window was no end.
      if ((this.soundEnds.get(state.key) ?? Number.POSITIVE_INFINITY) < (index + 1) * w) {
        this.soundEnds.delete(state.key);
      }
      return;
    }
    this.soundEnds.set(state.key, (windowed ? index * w : 0) + buffer.duration);
  }

  /** Whether window `index` is where one of the sound's segments begins. */
  private isFirstPiece(sound: ClipState, index: number): boolean {
    for (const state of this.clips.values()) {
      if (state.key === sound.key && this.indexAt(state, state.sourceStartMs / 1000) === index) return true;
    }
    return false;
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

  /** One window of a sound, extracted at the context's rate. */
  private decodeWindow(segment: ClipState, index: number, context: AudioContextLike): Promise<AudioBuffer> {
    return this.decodeStretch(
      segment,
      { startSec: index * segment.windowSec, durationSec: segment.windowSec },
      context,
    );
  }

  /** Any stretch of a sound, extracted at the context's rate. */
  private async decodeStretch(
    segment: ClipState,
    stretch: { startSec: number; durationSec: number },
    context: AudioContextLike,
  ): Promise<AudioBuffer> {
    const extract = this.options.extractPreviewAudio as ExtractAudio;
    const fetchAudio = this.options.fetchAudio ?? defaultFetchAudio;
    const reply = await extract(segment.path, { ...stretch, sampleRate: context.sampleRate ?? DEFAULT_RATE });
    if (!reply.ok) throw new Error(reply.message === "" ? DECODE_FAILED : reply.message);
    return this.decodeBytes(context, await fetchAudio(this.options.resolveSrc(reply.path)));
  }

  private async decodeAsset(segment: PreviewAudioSegment, context: AudioContextLike): Promise<AudioBuffer> {
    const fetchAudio = this.options.fetchAudio ?? defaultFetchAudio;
    const extract = this.options.extractPreviewAudio;
    let nativeError: string | undefined;
    let extractError: string | undefined;
    if (!(segment.source === "video" && extract)) {
      try {
        return await this.decodeBytes(context, await fetchAudio(this.options.resolveSrc(segment.path)));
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
          return await this.decodeBytes(context, await fetchAudio(this.options.resolveSrc(reply.path)));
        }
      } catch (error) {
        extractError = messageOf(error);
      }
    }
    throw new Error(failureMessage(segment.source, extractError, nativeError));
  }

  private scheduleFrom(p: number): void {
    const { context } = this.ensureContext();
    this.anchor = { contextTime: context.currentTime, playheadMs: p };
    this.scheduled = new Set();
    this.leadEnds = new Map();
    for (const state of this.clips.values()) {
      state.envelope = undefined;
      this.schedulePieces(state);
    }
  }

  /**
   * A piece decoded while playing joins the running schedule exactly where
   * a scheduling from the audio clock's playhead would have put it.
   */
  private scheduleArrival(soundKey: string): void {
    if (!this.playing || !this.anchor || !this.context) return;
    for (const state of this.clips.values()) if (state.key === soundKey) this.schedulePieces(state);
  }

  /**
   * Schedules the decoded pieces of one segment, from the anchor, that are
   * not scheduled yet and lie no further ahead than the decode window: each
   * window starts on the audio clock exactly where the one before it ends,
   * so that the sound runs on without a seam. A piece whose time has begun
   * already starts now, that far into it.
   */
  private schedulePieces(state: ClipState): void {
    if (!this.anchor || !this.context || state.decodeFailed) return;
    const { contextTime, playheadMs } = this.anchor;
    if (state.timelineEndMs <= playheadMs) return;
    const now = this.context.currentTime;
    const w = state.windowSec;
    const sourceStart = state.sourceStartMs / 1000;
    /** The clock time at which second `f` of the file sounds. */
    const clockAt = (f: number) => contextTime + (state.timelineStartMs - playheadMs) / 1000 + (f - sourceStart);
    const from = fileSecondAt(state, playheadMs);
    const clockPlayhead = playheadMs + (now - contextTime) * 1000;
    const windowed = Number.isFinite(w);
    // A whole sound is one piece; windows are scheduled as far as they are fetched ahead.
    const last = windowed ? this.indexAt(state, fileSecondAt(state, clockPlayhead + DECODE_LOOKAHEAD_MS)) + 1 : 0;
    const startOf = (index: number) => (windowed ? index * w : 0);
    for (let index = this.indexAt(state, from); index <= last && startOf(index) < this.spanEnd(state); index += 1) {
      const id = pieceId(state, index);
      if (this.scheduled.has(id)) continue;
      const buffer = this.store.get(this.pieceKey(state, index));
      if (!buffer) {
        this.scheduleLead(state, index, from, clockAt);
        continue;
      }
      // A window held from an earlier preparation still knows the file's end.
      this.noteEnd(state, index, buffer);
      const pieceStart = startOf(index);
      // Where a lead sounds already, the window takes over at its end.
      let begin = Math.max(from, pieceStart, this.leadEnds.get(id) ?? Number.NEGATIVE_INFINITY);
      const end = Math.min(this.spanEnd(state), pieceStart + buffer.duration);
      let when = clockAt(begin);
      if (when < now) {
        begin += now - when;
        when = now;
      }
      if (!(end - begin > 0)) continue;
      this.startPiece(state, buffer, when, begin - pieceStart, end - begin);
      this.scheduled.add(id);
      this.programFades(state, when, begin - sourceStart, clockAt(this.spanEnd(state)));
    }
  }

  /** Schedules the lead of window `index`, if there is one, until its own window arrives. */
  private scheduleLead(state: ClipState, index: number, from: number, clockAt: (second: number) => number): void {
    const lead = this.leads.get(state.key);
    const id = pieceId(state, index);
    if (!lead || lead.index !== index || this.leadEnds.has(id) || !this.context) return;
    const now = this.context.currentTime;
    let begin = Math.max(from, lead.startSec);
    const end = Math.min(this.spanEnd(state), lead.startSec + lead.buffer.duration);
    let when = clockAt(begin);
    if (when < now) {
      begin += now - when;
      when = now;
    }
    if (!(end - begin > 0)) return;
    this.startPiece(state, lead.buffer, when, begin - lead.startSec, end - begin);
    this.leadEnds.set(id, end);
    this.programFades(state, when, begin - state.sourceStartMs / 1000, clockAt(this.spanEnd(state)));
  }

  private startPiece(state: ClipState, buffer: AudioBuffer, when: number, offset: number, duration: number): void {
    const { context, master } = this.ensureContext();
    state.gainNode ??= connectedGain(context, master);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(state.gainNode);
    source.start(when, offset, duration);
    this.active.push(source);
  }

  /**
   * The fades of a segment from the earliest piece scheduled to where its
   * sound ends; programmed again only when either changes (an earlier piece
   * arrived late, or the file's end became known).
   */
  private programFades(state: ClipState, start: number, elapsed: number, end: number): void {
    const { context, master } = this.ensureContext();
    state.gainNode ??= connectedGain(context, master);
    const previous = state.envelope;
    const next =
      previous && previous.start <= start ? { ...previous, end } : { start, elapsed: Math.max(0, elapsed), end };
    if (previous && previous.start === next.start && previous.end === next.end) return;
    state.envelope = next;
    programEnvelope(state.gainNode.gain, state, next.start, next.end - next.start, next.elapsed);
  }

  private stopAll(): void {
    for (const source of this.active) {
      try {
        source.stop();
      } catch {
        // A source that has already ended cannot be stopped again.
      }
      source.disconnect?.();
    }
    this.active = [];
    this.scheduled = new Set();
    this.leadEnds = new Map();
  }
}

/** One piece of a segment's sound: the window `index` of its file (0 for a whole sound). */
interface Piece {
  state: ClipState;
  index: number;
}

/** A short stretch of window `index` of a sound, from `startSec` of its file. */
interface Lead {
  index: number;
  startSec: number;
  buffer: AudioBuffer;
}

/** A segment's piece in the schedule of the current anchor. */
const pieceId = (state: ClipState, index: number): string => `${state.segmentKey}\u0000${index}`;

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
