// Bounds the number of video and poster loads in flight across all thumbnails.

export const MAX_CONCURRENT_LOADS = 3;

/** Gives the slot back; calling it again does nothing. */
export type ReleaseLoadSlot = () => void;

/**
 * A first-in first-out limiter. Each slot is released through the function
 * that `acquire` resolves to, so a load can only give back its own slot: a
 * late or repeated release can never free a slot another load holds.
 */
export class LoadLimiter {
  private running = 0;
  private readonly waiting: (() => void)[] = [];

  constructor(private readonly limit = MAX_CONCURRENT_LOADS) {}

  get runningCount(): number {
    return this.running;
  }

  get waitingCount(): number {
    return this.waiting.length;
  }

  /** Resolves once the caller may start its load, in the order of the calls. */
  acquire(): Promise<ReleaseLoadSlot> {
    return new Promise((resolve) => {
      this.waiting.push(() => resolve(this.grant()));
      this.pump();
    });
  }

  /**
   * Starts over after the store replaced the project's media. Loads still in
   * flight keep their slots until they end (so no more than the limit ever
   * run), and loads that are waiting keep their turn and start as slots free.
   */
  reset(): void {
    this.pump();
  }

  private grant(): ReleaseLoadSlot {
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.running = Math.max(0, this.running - 1);
      this.pump();
    };
  }

  private pump(): void {
    while (this.running < this.limit && this.waiting.length > 0) {
      this.running += 1;
      this.waiting.shift()!();
    }
  }
}
