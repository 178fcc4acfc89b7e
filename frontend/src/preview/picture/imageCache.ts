// Decoded photos and posters, least recently used out. Every entry remembers
// the file it came from, so an edit that leaves a file alone keeps its picture.
import { Lru } from "../../utils/lru";
import type { FrameSource } from "./framePainter";

export const IMAGE_CACHE_SIZE = 20;

export interface ImageLoadRequest {
  /** The cache key: an asset id, or a poster key. */
  assetId: string;
  path: string;
  resolveSrc: (path: string) => string;
  /** The file's fingerprint when known; a changed one makes the entry stale. */
  fingerprint?: string;
}

export interface ImageCacheOptions {
  maxSize?: number;
  /**
   * Pictures larger than this are kept as a copy downscaled once to cover it:
   * a full-size photo is too slow to draw on every frame.
   */
  maxCopySize?: { width: number; height: number };
  /** Decodes one picture; an image element by default. */
  decode?: (url: string) => Promise<FrameSource>;
}

interface Entry {
  promise: Promise<FrameSource>;
  image: FrameSource | undefined;
  path: string;
  fingerprint: string | undefined;
}

export function decodeImageElement(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    // Local files come from the loopback origin; a CORS-clean picture keeps
    // the canvas readable (its frames can be compared and saved).
    img.crossOrigin = "anonymous";
    img.decoding = "async";
    img.onload = () => {
      // decode() keeps the decoding off the frame that first draws it.
      img.decode().then(
        () => resolve(img),
        () => resolve(img),
      );
    };
    img.onerror = () => reject(new Error("image error"));
    img.src = url;
  });
}

async function downscaledCopy(image: FrameSource, max: { width: number; height: number }): Promise<FrameSource> {
  const { width, height } = image as unknown as { width: number; height: number };
  const natural =
    typeof HTMLImageElement !== "undefined" && image instanceof HTMLImageElement
      ? { width: image.naturalWidth, height: image.naturalHeight }
      : { width, height };
  const k = Math.max(max.width / natural.width, max.height / natural.height);
  if (!(k < 1) || typeof document === "undefined") return image;
  const w = Math.max(1, Math.round(natural.width * k));
  const h = Math.max(1, Math.round(natural.height * k));
  if (typeof createImageBitmap === "function") {
    // The resize can run off the page's thread, away from the frames being painted.
    try {
      return await createImageBitmap(image, { resizeWidth: w, resizeHeight: h, resizeQuality: "high" });
    } catch {
      // Fall back to a canvas copy below.
    }
  }
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext("2d");
  if (!context) return image;
  context.imageSmoothingQuality = "high";
  context.drawImage(image, 0, 0, w, h);
  return canvas;
}

export class ImageCache {
  readonly maxSize: number;
  private readonly entries: Lru<Entry>;
  private readonly decode: (url: string) => Promise<FrameSource>;
  private readonly maxCopySize: { width: number; height: number } | undefined;

  constructor(options: ImageCacheOptions = {}) {
    this.maxSize = options.maxSize ?? IMAGE_CACHE_SIZE;
    this.entries = new Lru<Entry>(this.maxSize);
    this.decode = options.decode ?? decodeImageElement;
    this.maxCopySize = options.maxCopySize;
  }

  get(key: string): FrameSource | undefined {
    // A picture still decoding is not a use: it keeps its place until it is drawn.
    if (!this.entries.peek(key)?.image) return undefined;
    return this.entries.get(key)?.image;
  }

  load(request: ImageLoadRequest): Promise<FrameSource> {
    const key = request.assetId;
    const existing = this.entries.get(key);
    if (existing) return existing.promise;
    const entry: Entry = {
      promise: Promise.resolve(undefined as unknown as FrameSource),
      image: undefined,
      path: request.path,
      fingerprint: request.fingerprint,
    };
    entry.promise = this.decode(request.resolveSrc(request.path))
      .then((image) => (this.maxCopySize ? downscaledCopy(image, this.maxCopySize) : image))
      .then(
        (image) => {
          if (this.entries.peek(key) === entry) entry.image = image;
          return image;
        },
        () => {
          if (this.entries.peek(key) === entry) this.entries.delete(key);
          throw new Error(`Failed to decode image: ${request.path}`);
        },
      );
    this.entries.set(key, entry);
    return entry.promise;
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  keys(): string[] {
    return this.entries.keys();
  }

  /** Drops every entry for which `keep` answers false. */
  retain(keep: (key: string, source: { path: string; fingerprint: string | undefined }) => boolean): void {
    this.entries.retain(keep);
  }

  clear(): void {
    this.entries.clear();
  }
}
