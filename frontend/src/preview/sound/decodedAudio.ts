// Decoded songs kept across audio engine rebuilds: a gain or fade change
// rebuilds the engine, and decoding a long song again takes seconds and
// holds a second copy in memory while it runs. A decoded song of a few
// minutes takes tens of megabytes, so only a few are held: those near the
// playhead, and the most recently used others up to the bound.
import { Lru } from "../../utils/lru";

/** The decoded sound a buffer source plays; what the engine needs of an AudioBuffer. */
export interface DecodedSound {
  readonly duration: number;
}

/** How many decoded sounds are held at most, unless more are needed near the playhead at once. */
export const MAX_HELD_SOUNDS = 8;

export class DecodedAudioStore<B extends DecodedSound = AudioBuffer> {
  private readonly buffers: Lru<B>;

  constructor(maxHeld = MAX_HELD_SOUNDS) {
    this.buffers = new Lru<B>(maxHeld);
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

  /** Keeps only the sounds still on the timeline. */
  retain(keys: ReadonlySet<string>): void {
    this.buffers.retain((key) => keys.has(key));
  }

  /** Least recently used first. */
  keys(): string[] {
    return this.buffers.keys();
  }

  clear(): void {
    this.buffers.clear();
  }
}
