// Downscaled pictures shared by every clip thumbnail, least recently used out.
import { Lru } from "../utils/lru";
import { LoadLimiter } from "./loadLimiter";

export const THUMBNAIL_CACHE_CAPACITY = 256;

export interface ThumbnailEntry {
  source: HTMLCanvasElement;
  /** Natural size of the picture the entry was made from. */
  width: number;
  height: number;
  /** The longer side of the downscaled canvas. */
  displayLongEdgePx: number;
}

export interface ThumbnailPicture {
  source: CanvasImageSource;
  width: number;
  height: number;
}

export interface ThumbnailKeyParts {
  assetId: string;
  path: string;
  fingerprint: string;
  kind: string;
  posterTimeSec: number;
}

export function thumbnailKey({ assetId, path, fingerprint, kind, posterTimeSec }: ThumbnailKeyParts): string {
  return [assetId, path, fingerprint, kind, String(posterTimeSec)].join("|");
}

/** Whether a cached entry holds enough pixels for a display of long edge `minLongEdgePx` (0 or less: any). */
export function isThumbnailLargeEnough(entry: ThumbnailEntry, minLongEdgePx: number): boolean {
  if (minLongEdgePx <= 0) return true;
  return entry.displayLongEdgePx >= Math.min(minLongEdgePx, Math.max(entry.width, entry.height));
}

export class ThumbnailCache {
  private readonly entries: Lru<ThumbnailEntry>;

  constructor(capacity = THUMBNAIL_CACHE_CAPACITY) {
    this.entries = new Lru<ThumbnailEntry>(capacity);
  }

  get size(): number {
    return this.entries.size;
  }

  get(key: string): ThumbnailEntry | undefined {
    return this.entries.get(key);
  }

  set(key: string, entry: ThumbnailEntry): void {
    this.entries.set(key, entry);
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  clear(): void {
    this.entries.clear();
  }
}

export type CanvasFactory = () => HTMLCanvasElement;

const createCanvas: CanvasFactory = () => document.createElement("canvas");

/** The size a picture is stored at for a long edge of at most `maxLongEdgePx`. */
export function thumbnailCanvasSize(
  width: number,
  height: number,
  maxLongEdgePx: number,
): { width: number; height: number } {
  const longEdge = Math.max(width, height);
  const factor = longEdge <= maxLongEdgePx ? 1 : maxLongEdgePx / longEdge;
  return {
    width: Math.max(1, Math.round(width * factor)),
    height: Math.max(1, Math.round(height * factor)),
  };
}

export const sharedThumbnailCache = new ThumbnailCache();
export const sharedLoadLimiter = new LoadLimiter();

/** The cached thumbnail for `key` when it holds enough pixels, else a new one drawn from `picture`. */
export function getOrCreateThumbnail(
  key: string,
  picture: ThumbnailPicture,
  maxLongEdgePx: number,
  cache: ThumbnailCache = sharedThumbnailCache,
  makeCanvas: CanvasFactory = createCanvas,
): ThumbnailEntry {
  const needed = Math.min(maxLongEdgePx, Math.max(picture.width, picture.height));
  const cached = cache.get(key);
  if (cached !== undefined && cached.displayLongEdgePx >= needed) return cached;

  const size = thumbnailCanvasSize(picture.width, picture.height, maxLongEdgePx);
  const canvas = makeCanvas();
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext("2d");
  context?.drawImage(picture.source, 0, 0, size.width, size.height);

  const entry: ThumbnailEntry = {
    source: canvas,
    width: picture.width,
    height: picture.height,
    displayLongEdgePx: Math.max(size.width, size.height),
  };
  cache.set(key, entry);
  return entry;
}

/** Forgets every cached thumbnail and restarts the load limiter. */
export function clearThumbnailCaches(
  cache: ThumbnailCache = sharedThumbnailCache,
  limiter: LoadLimiter = sharedLoadLimiter,
): void {
  cache.clear();
  limiter.reset();
}
