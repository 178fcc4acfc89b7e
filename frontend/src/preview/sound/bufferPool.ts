// Windows of sound that left the decoded store, kept to be filled again.
// Every play from a new point makes a few new windows of the same shape;
// letting the old ones go to the garbage collector and allocating afresh
// grew the web process by hundreds of megabytes between collections. A
// window is taken again only once no source plays it.

/** What the pool needs of a buffer: its shape. */
export interface PooledSound {
  readonly length: number;
  readonly numberOfChannels: number;
  readonly sampleRate: number;
}

/**
 * How many samples of released buffers are kept at most, all channels
 * together: a minute of stereo at 48 kHz, three windows, about 23 MB.
 */
export const MAX_POOLED_SAMPLES = 60 * 48_000 * 2;

const samplesOf = (sound: PooledSound): number => sound.length * sound.numberOfChannels;

export class AudioBufferPool<B extends PooledSound = AudioBuffer> {
  /** Oldest first. */
  private free: B[] = [];
  private held = 0;

  constructor(private readonly maxSamples = MAX_POOLED_SAMPLES) {}

  /** Keeps a buffer that nothing stores any more; the oldest go beyond the bound. */
  release(buffer: B): void {
    if (this.free.includes(buffer) || samplesOf(buffer) > this.maxSamples) return;
    this.free.push(buffer);
    this.held += samplesOf(buffer);
    while (this.held > this.maxSamples) this.held -= samplesOf(this.free.shift() as B);
  }

  /** A kept buffer of this shape that is not in `inUse`, taken out of the pool; its samples are stale. */
  take(channels: number, frames: number, sampleRate: number, inUse: ReadonlySet<unknown>): B | undefined {
    const at = this.free.findIndex(
      (b) => b.numberOfChannels === channels && b.length === frames && b.sampleRate === sampleRate && !inUse.has(b),
    );
    if (at < 0) return undefined;
    const [buffer] = this.free.splice(at, 1) as [B];
    this.held -= samplesOf(buffer);
    return buffer;
  }

  /** Samples kept, all channels together. */
  samples(): number {
    return this.held;
  }

  clear(): void {
    this.free = [];
    this.held = 0;
  }
}
