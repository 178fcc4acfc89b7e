// Decoded songs kept across audio engine rebuilds: a gain or fade change
// rebuilds the engine, and decoding a long song again takes seconds and
// holds a second copy in memory while it runs.

/** The decoded sound a buffer source plays; what the engine needs of an AudioBuffer. */
export interface DecodedSound {
  readonly duration: number;
}

export class DecodedAudioStore<B extends DecodedSound = AudioBuffer> {
  private readonly buffers = new Map<string, B>();

  get(key: string): B | undefined {
    return this.buffers.get(key);
  }

  set(key: string, buffer: B): void {
    this.buffers.set(key, buffer);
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
