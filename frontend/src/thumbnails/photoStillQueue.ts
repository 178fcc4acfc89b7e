// Gathers the photo thumbnails asked for at about the same time into batches
// for the native still maker: starting ffmpeg costs more than decoding one
// photo at 1/8 of its size, so one run serves several photos. Few batches
// run at once; a burst is split among them (a first screen comes in sooner),
// a long queue goes in full batches. The newest requests go first: while the
// list scrolls, what is on screen now was asked for last.
import type { ExtractPreviewFrameResult, PhotoThumbnailItem } from "../native";

export type PhotoStillFetch = (
  items: readonly PhotoThumbnailItem[],
  maxLongEdgePx: number,
) => Promise<ExtractPreviewFrameResult[]>;

export const PHOTO_STILLS_PER_BATCH = 12;
export const PHOTO_STILL_BATCHES_AT_ONCE = 2;

interface Waiting {
  item: PhotoThumbnailItem;
  edge: number;
  signal: AbortSignal;
  resolve: (path: string | null) => void;
}

export interface PhotoStillQueueOptions {
  batchSize?: number;
  maxRunning?: number;
  /** Runs the gathering step once the current burst of requests is in (a macrotask by default). */
  schedule?: (callback: () => void) => void;
  /**
   * While this answers true no batch starts (it is asked again a little
   * later): the tool's decoding and the canvases its stills repaint take
   * time from the frames the page is drawing, so stills wait until a scroll
   * settles.
   */
  holdBack?: () => boolean;
  /** Runs `callback` after the hold-back pause. */
  retryLater?: (callback: () => void) => void;
  now?: () => number;
}

export const HOLD_BACK_RETRY_MS = 100;
/** A long, slow scroll still gets one batch at a time after this long. */
export const MAX_HOLD_BACK_MS = 1500;

export class PhotoStillQueue {
  private readonly waiting: Waiting[] = [];
  private running = 0;
  private scheduled = false;
  private readonly batchSize: number;
  private readonly maxRunning: number;
  private readonly schedule: (callback: () => void) => void;
  private readonly holdBack: () => boolean;
  private readonly retryLater: (callback: () => void) => void;
  private readonly now: () => number;
  private heldSince: number | null = null;

  constructor(
    private readonly fetchStills: PhotoStillFetch,
    options: PhotoStillQueueOptions = {},
  ) {
    this.batchSize = options.batchSize ?? PHOTO_STILLS_PER_BATCH;
    this.maxRunning = options.maxRunning ?? PHOTO_STILL_BATCHES_AT_ONCE;
    this.schedule = options.schedule ?? ((callback) => setTimeout(callback, 0));
    this.holdBack = options.holdBack ?? (() => false);
    this.retryLater = options.retryLater ?? ((callback) => setTimeout(callback, HOLD_BACK_RETRY_MS));
    this.now = options.now ?? (() => performance.now());
  }

  get waitingCount(): number {
    return this.waiting.length;
  }

  get runningCount(): number {
    return this.running;
  }

  /**
   * The path of a still whose long edge is at most `maxLongEdgePx`, or null
   * when none could be made (the caller then shows the photo itself). A
   * request aborted before its batch starts leaves the queue at once with null.
   */
  request(item: PhotoThumbnailItem, maxLongEdgePx: number, signal: AbortSignal): Promise<string | null> {
    if (signal.aborted) return Promise.resolve(null);
    return new Promise((resolve) => {
      const entry: Waiting = { item, edge: maxLongEdgePx, signal, resolve };
      this.waiting.push(entry);
      signal.addEventListener(
        "abort",
        () => {
          const at = this.waiting.indexOf(entry);
          if (at < 0) return;
          this.waiting.splice(at, 1);
          resolve(null);
        },
        { once: true },
      );
      this.wake();
    });
  }

  private wake(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => {
      this.scheduled = false;
      this.pump();
    });
  }

  /** The newest request and those of the same size before it, newest first. */
  private takeBatch(): Waiting[] {
    const newest = this.waiting[this.waiting.length - 1]!;
    const share = Math.ceil(this.waiting.length / (this.maxRunning - this.running));
    const size = Math.min(this.batchSize, Math.max(1, share));
    const batch: Waiting[] = [];
    for (let i = this.waiting.length - 1; i >= 0 && batch.length < size; i -= 1) {
      if (this.waiting[i]!.edge !== newest.edge) continue;
      batch.push(this.waiting[i]!);
      this.waiting.splice(i, 1);
    }
    return batch;
  }

  private mayStart(): boolean {
    if (!this.holdBack()) {
      this.heldSince = null;
      return true;
    }
    this.heldSince ??= this.now();
    if (this.running === 0 && this.now() - this.heldSince >= MAX_HOLD_BACK_MS) {
      this.heldSince = this.now();
      return true;
    }
    return false;
  }

  private pump(): void {
    if (this.waiting.length > 0 && this.running < this.maxRunning && !this.mayStart()) {
      this.scheduled = true;
      this.retryLater(() => {
        this.scheduled = false;
        this.pump();
      });
      return;
    }
    const limit = this.heldSince === null ? this.maxRunning : 1;
    while (this.running < limit && this.waiting.length > 0) {
      const batch = this.takeBatch();
      this.running += 1;
      void this.run(batch).finally(() => {
        this.running -= 1;
        if (this.waiting.length > 0) this.wake();
      });
    }
  }

  private async run(batch: Waiting[]): Promise<void> {
    let replies: ExtractPreviewFrameResult[] = [];
    try {
      replies = await this.fetchStills(
        batch.map((w) => w.item),
        batch[0]!.edge,
      );
    } catch {
      replies = [];
    }
    batch.forEach((w, i) => {
      const reply = replies[i];
      w.resolve(reply?.status === "ok" ? reply.data.path : null);
    });
  }
}
