// Decoded songs kept across audio engine rebuilds: a gain or fade change
// rebuilds the engine, and decoding a long song again takes seconds and
// holds a second copy in memory while it runs. A decoded song of a few
// minutes takes tens of megabytes, so only a few are held: those near the
// playhead, and the most recently used others up to the bound.

/** The decoded sound a buffer source plays; what the engine needs of an AudioBuffer. */
export interface DecodedSound {
  readonly duration: number;
}

/** How many decoded sounds are held at most, unless more are needed near the playhead at once. */
export const MAX_HELD_SOUNDS = 8;

export class DecodedAudioStore<B extends DecodedSound = AudioBuffer> {
  /** In order of use, least recently used first. */
  private readonly buffers = new Map<string, B>();
  private readonly maxHeld: number;

  constructor(maxHeld = MAX_HELD_SOUNDS) {
    this.maxHeld = maxHeld;
  }

  get(key: string): B | undefined {
    const buffer = this.buffers.get(key);
    if (buffer !== undefined) {
      this.buffers.delete(key);
      this.buffers.set(key, buffer);
    }
    return buffer;
  }

  has(key: string): boolean {
    return this.buffers.has(key);
  }

  /** Stores a sound; beyond the bound, the least recently used ones not in `needed` go. */
  set(key: string, buffer: B, needed: ReadonlySet<string> = new Set()): void {
    this.buffers.delete(key);
    this.buffers.set(key, buffer);
    for (const held of [...this.buffers.keys()]) {
      if (this.buffers.size <= this.maxHeld) break;
      if (held !== key && !needed.has(held)) this.buffers.delete(held);
    }
  }

  /** Keeps only the sounds still on the timeline. */
  retain(keys: ReadonlySet<string>): void {
    for (const key of [...this.buffers.keys()]) if (!keys.has(key)) this.buffers.delete(key);
  }

  keys(): string[] {
    return [...this.buffers.keys()];
  }

  clear(): void {
    this.buffers.clear();
  }
}
