// Decoded sound kept across audio engine rebuilds: a gain or fade change
// rebuilds the engine, and decoding again takes time and holds a second copy
// in memory while it runs. Whole songs are counted one each, and only a few
// are held; windows of sound are counted by their samples, so that a song of
// any length holds only a few minutes of it. Those near the playhead stay;
// of the others the least recently used go first.
import { Lru, type Weigh } from "../../utils/lru";
import { AudioBufferPool, type PooledSound } from "./bufferPool";

/** The decoded sound a buffer source plays; what the engine needs of an AudioBuffer. */
export interface DecodedSound {
  readonly duration: number;
  readonly length?: number;
  readonly numberOfChannels?: number;
  readonly sampleRate?: number;
}

const hasShape = (sound: DecodedSound): sound is DecodedSound & PooledSound =>
  sound.length !== undefined && sound.numberOfChannels !== undefined && sound.sampleRate !== undefined;

/** How many decoded whole sounds are held at most, unless more are needed near the playhead at once. */
export const MAX_HELD_SOUNDS = 8;

/**
 * How many samples of windows are held at most: two minutes of stereo at
 * 48 kHz, about 46 MB as the web view holds them (32-bit floats). A playing
 * sound needs its lead, its window and the next one, about 45 s; the rest
 * is room to play again near where the last play was without a new decode.
 */
export const MAX_HELD_WINDOW_SAMPLES = 2 * 60 * 48_000 * 2;

/** Samples of a decoded window, all channels together. */
export const samplesOf = (sound: DecodedSound): number => (sound.length ?? 0) * (sound.numberOfChannels ?? 1);

// Paths may hold any character but NUL.
const WINDOW_MARK = "\u0000";

/** The key of window `index` of a sound. */
export const windowKey = (soundKey: string, index: number): string => `${soundKey}${WINDOW_MARK}${index}`;

/** The sound a key belongs to: itself for a whole sound, its sound's for a window. */
export const soundKeyOf = (key: string): string => key.split(WINDOW_MARK)[0] as string;

export class DecodedAudioStore<B extends DecodedSound = AudioBuffer> {
  private readonly buffers: Lru<B>;
  /** What left the store, to be filled again rather than allocated anew. */
  private readonly pool = new AudioBufferPool<B & PooledSound>();

  /** `capacity` counts sounds, or whatever `weigh` measures (samples, for windows). */
  constructor(capacity = MAX_HELD_SOUNDS, weigh?: Weigh<B>) {
    this.buffers = new Lru<B>(capacity, weigh, (dropped) => this.release(dropped));
  }

  /** A store of windows, bounded by their samples. */
  static ofWindows<B extends DecodedSound = AudioBuffer>(maxSamples = MAX_HELD_WINDOW_SAMPLES): DecodedAudioStore<B> {
    return new DecodedAudioStore<B>(maxSamples, samplesOf);
  }

  get(key: string): B | undefined {
    return this.buffers.get(key);
  }

  has(key: string): boolean {
    return this.buffers.has(key);
  }

  /** Stores a sound; beyond the bound, the least recently used ones not in `needed` go. */
  set(key: string, buffer: B, needed: ReadonlySet<string> = new Set()): void {
    this.buffers.set(key, buffer, (held) => held === key || needed.has(held));
  }

  /** Keeps only the sounds (and the windows of sounds) still on the timeline. */
  retain(soundKeys: ReadonlySet<string>): void {
    this.buffers.retain((key) => soundKeys.has(soundKeyOf(key)));
  }

  /** Keeps a buffer that nothing holds any more (a window that left, a lead that was replaced) for reuse. */
  release(buffer: B): void {
    if (hasShape(buffer)) this.pool.release(buffer);
  }

  /** A released buffer of this shape that no source in `inUse` plays, or undefined; its samples are stale. */
  reuse(channels: number, frames: number, sampleRate: number, inUse: ReadonlySet<unknown>): B | undefined {
    return this.pool.take(channels, frames, sampleRate, inUse);
  }

  /** Least recently used first. */
  keys(): string[] {
    return this.buffers.keys();
  }

  /** What the held sounds weigh together, in the store's unit. */
  weight(): number {
    return this.buffers.weight;
  }

  clear(): void {
    this.buffers.clear();
    this.pool.clear();
  }
}
