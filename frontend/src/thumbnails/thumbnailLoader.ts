// Loads the picture one clip thumbnail shows: a photo, or for a video a
// still of its poster frame extracted by ffmpeg; and the video element that
// plays a clip inline. A video element is never the picture at rest: a web
// view that decodes on the GPU (or hands a large clip to a hardware decoder)
// draws nothing of it onto a canvas, and an element it has let go of draws
// black, so the poster is a still whichever way the file plays. Every
// outside facility comes in through `ThumbnailLoadDeps` so that the rules
// (poster time, load slots, time limits) can be tested without a web view.
import type { ExtractPreviewFrameResult } from "../native";
import type { MediaAsset } from "../project/types";
import type { LoadLimiter } from "./loadLimiter";
import { getOrCreateThumbnail, isThumbnailLargeEnough, thumbnailKey, type ThumbnailCache } from "./thumbnailCache";

/** Longest wait for a video element's first data and for each seek. */
export const VIDEO_WAIT_MS = 5000;
export const VIDEO_TIMED_OUT = "Video element timed out";
export const VIDEO_DECODE_FAILED = "Video element decode failed";
export const POSTER_LOAD_FAILED = "Poster image failed to load";
/** A video already this close to the poster time is not sought again. */
const SEEK_TOLERANCE_SEC = 0.05;
const HAVE_CURRENT_DATA = 2;

export function playableLengthMs(clipDurationMs: number | undefined, probedMs: number | undefined): number {
  const clip = clipDurationMs ?? 0;
  const probed = probedMs ?? 0;
  if (clip > 0 && probed > 0) return Math.min(clip, probed);
  if (clip > 0) return clip;
  if (probed > 0) return probed;
  return 0;
}

export function posterTimeSec(clipDurationMs: number | undefined, probedMs: number | undefined): number {
  return playableLengthMs(clipDurationMs, probedMs) / 2 / 1000;
}

export function thumbnailKeyOf(asset: MediaAsset, posterSec: number): string {
  return thumbnailKey({
    assetId: asset.id,
    path: asset.path,
    fingerprint: asset.fingerprint,
    kind: asset.kind,
    posterTimeSec: posterSec,
  });
}

export interface ThumbnailLoadDeps {
  cache: ThumbnailCache;
  limiter: LoadLimiter;
  localFileUrl: (path: string) => string;
  canPlayNatively: (path: string) => boolean;
  requestPreviewFrame: (path: string, seekSec: number) => Promise<ExtractPreviewFrameResult>;
  /** Resolves with the decoded image, rejects when it cannot be loaded. */
  loadImage: (url: string) => Promise<HTMLImageElement>;
  createVideo: () => HTMLVideoElement;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  /**
   * The path of a small still of the photo made outside the page (long edge
   * at most the given one), or null when there is none; without it, or when
   * it fails, the photo itself is decoded here.
   */
  requestPhotoStill?: (asset: MediaAsset, maxLongEdgePx: number, signal: AbortSignal) => Promise<string | null>;
}

export interface ThumbnailRequest {
  asset: MediaAsset;
  posterSec: number;
  maxLongEdgePx: number;
  minCacheLongEdgePx: number;
}

export type ThumbnailPictureResult =
  | { status: "ready"; kind: "image" | "video"; source: CanvasImageSource; posterMs: number }
  | { status: "failed"; message: string }
  | { status: "superseded" };

export class SupersededError extends Error {
  constructor() {
    super("superseded");
  }
}

export type PlayableVideoResult =
  { status: "ready"; video: HTMLVideoElement } | { status: "failed"; message: string } | { status: "superseded" };

/** The cached picture for a photo or a poster, when it may be used as it is. */
export function cachedThumbnail(request: ThumbnailRequest, deps: Pick<ThumbnailLoadDeps, "cache">) {
  const { asset } = request;
  if (asset.kind === "song") return undefined;
  const entry = deps.cache.get(thumbnailKeyOf(asset, request.posterSec));
  if (entry === undefined || !isThumbnailLargeEnough(entry, request.minCacheLongEdgePx)) return undefined;
  return entry;
}

export function releaseVideoElement(video: HTMLVideoElement): void {
  video.pause();
  video.removeAttribute("src");
  video.src = "";
  video.load?.();
}

/** Waits for one of the element's events, bounded in time and ended early by `signal`. */
export function waitForVideoEvent(
  video: HTMLVideoElement,
  event: "loadeddata" | "seeked",
  deps: Pick<ThumbnailLoadDeps, "setTimer" | "clearTimer">,
  signal: AbortSignal,
): Promise<void> {
  return new Promise((resolve, reject) => {
    let timer: unknown = null;
    const finish = (error: Error | null) => {
      video.removeEventListener(event, onEvent);
      video.removeEventListener("error", onError);
      signal.removeEventListener("abort", onAbort);
      if (timer !== null) deps.clearTimer(timer);
      if (error) reject(error);
      else resolve();
    };
    const onEvent = () => finish(null);
    const onError = () => finish(new Error(VIDEO_DECODE_FAILED));
    const onAbort = () => finish(new SupersededError());
    if (signal.aborted) {
      reject(new SupersededError());
      return;
    }
    video.addEventListener(event, onEvent);
    video.addEventListener("error", onError);
    signal.addEventListener("abort", onAbort);
    timer = deps.setTimer(() => finish(new Error(VIDEO_TIMED_OUT)), VIDEO_WAIT_MS);
  });
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function downscaled(request: ThumbnailRequest, deps: ThumbnailLoadDeps, image: HTMLImageElement): CanvasImageSource {
  const entry = getOrCreateThumbnail(
    thumbnailKeyOf(request.asset, request.posterSec),
    { source: image, width: image.naturalWidth, height: image.naturalHeight },
    request.maxLongEdgePx,
    deps.cache,
  );
  // Only the downscaled copy is kept: let go of the full-size decode at once.
  image.removeAttribute("src");
  return entry.source;
}

/**
 * A photo's still, downscaled into the cache like the photo itself would be:
 * the entry keeps the photo's own long edge (so the inspector never takes a
 * list's small copy for a large one) and the still's aspect, which is the
 * upright photo's.
 */
function downscaledStill(request: ThumbnailRequest, deps: ThumbnailLoadDeps, image: HTMLImageElement) {
  const probe = request.asset.probe;
  const stillLong = Math.max(image.naturalWidth, image.naturalHeight, 1);
  const photoLong = Math.max(probe?.width ?? 0, probe?.height ?? 0, stillLong);
  const factor = photoLong / stillLong;
  const entry = getOrCreateThumbnail(
    thumbnailKeyOf(request.asset, request.posterSec),
    {
      source: image,
      width: Math.round(image.naturalWidth * factor),
      height: Math.round(image.naturalHeight * factor),
    },
    request.maxLongEdgePx,
    deps.cache,
  );
  image.removeAttribute("src");
  return entry.source;
}

/** The photo from its native still; undefined when there is none (or it does not load). */
async function loadPhotoStill(
  request: ThumbnailRequest,
  deps: ThumbnailLoadDeps,
  signal: AbortSignal,
): Promise<ThumbnailPictureResult | undefined> {
  if (!deps.requestPhotoStill) return undefined;
  const still = await deps.requestPhotoStill(request.asset, request.maxLongEdgePx, signal);
  if (signal.aborted) return { status: "superseded" };
  if (still === null) return undefined;
  try {
    const image = await deps.loadImage(deps.localFileUrl(still));
    if (signal.aborted) return { status: "superseded" };
    return { status: "ready", kind: "image", source: downscaledStill(request, deps, image), posterMs: 0 };
  } catch {
    return signal.aborted ? { status: "superseded" } : undefined;
  }
}

async function loadNativeVideo(
  request: ThumbnailRequest,
  deps: ThumbnailLoadDeps,
  signal: AbortSignal,
): Promise<PlayableVideoResult> {
  const video = deps.createVideo();
  video.muted = true;
  video.playsInline = true;
  video.preload = "auto";
  try {
    const loaded = waitForVideoEvent(video, "loadeddata", deps, signal);
    video.src = deps.localFileUrl(request.asset.path);
    // The first load is bounded like the seek: a stalled file must not keep its slot for ever.
    if (video.readyState < HAVE_CURRENT_DATA) await loaded;
    else void loaded.catch(() => undefined);
    if (Math.abs(video.currentTime - request.posterSec) >= SEEK_TOLERANCE_SEC) {
      const sought = waitForVideoEvent(video, "seeked", deps, signal);
      video.currentTime = request.posterSec;
      await sought;
    }
    return { status: "ready", video };
  } catch (error) {
    releaseVideoElement(video);
    if (error instanceof SupersededError) return { status: "superseded" };
    return { status: "failed", message: messageOf(error) };
  }
}

async function loadPoster(
  request: ThumbnailRequest,
  deps: ThumbnailLoadDeps,
  signal: AbortSignal,
): Promise<ThumbnailPictureResult> {
  const reply = await deps.requestPreviewFrame(request.asset.path, request.posterSec);
  if (signal.aborted) return { status: "superseded" };
  if (reply.status !== "ok") return { status: "failed", message: reply.data.message };
  let image: HTMLImageElement;
  try {
    image = await deps.loadImage(deps.localFileUrl(reply.data.path));
  } catch {
    return { status: "failed", message: POSTER_LOAD_FAILED };
  }
  if (signal.aborted) return { status: "superseded" };
  return {
    status: "ready",
    kind: "video",
    source: downscaled(request, deps, image),
    posterMs: request.posterSec * 1000,
  };
}

/**
 * One load run. A poster load holds one of the limiter's slots from the
 * moment it starts until it ends in any way, superseded included.
 */
export async function loadThumbnailPicture(
  request: ThumbnailRequest,
  deps: ThumbnailLoadDeps,
  signal: AbortSignal,
): Promise<ThumbnailPictureResult> {
  const { asset } = request;
  if (asset.kind === "image") {
    const fromStill = await loadPhotoStill(request, deps, signal);
    if (fromStill) return fromStill;
    try {
      const image = await deps.loadImage(deps.localFileUrl(asset.path));
      if (signal.aborted) return { status: "superseded" };
      return { status: "ready", kind: "image", source: downscaled(request, deps, image), posterMs: 0 };
    } catch (error) {
      if (signal.aborted) return { status: "superseded" };
      return { status: "failed", message: messageOf(error) };
    }
  }
  if (asset.kind !== "video") return { status: "failed", message: "Not a visual asset" };
  return withLoadSlot(deps, signal, () => loadPoster(request, deps, signal));
}

/**
 * The element that plays a video the web view can play, loaded and at the
 * poster time; it holds a load slot while it loads, like a poster.
 */
export async function loadPlayableVideo(
  request: ThumbnailRequest,
  deps: ThumbnailLoadDeps,
  signal: AbortSignal,
): Promise<PlayableVideoResult> {
  if (request.asset.kind !== "video" || !deps.canPlayNatively(request.asset.path)) {
    return { status: "failed", message: "Not a video the web view plays" };
  }
  return withLoadSlot(deps, signal, () => loadNativeVideo(request, deps, signal));
}

async function withLoadSlot<T extends { status: string }>(
  deps: ThumbnailLoadDeps,
  signal: AbortSignal,
  load: () => Promise<T>,
): Promise<T | { status: "superseded" } | { status: "failed"; message: string }> {
  const release = await deps.limiter.acquire();
  try {
    if (signal.aborted) return { status: "superseded" };
    return await load();
  } catch (error) {
    return signal.aborted ? { status: "superseded" } : { status: "failed", message: messageOf(error) };
  } finally {
    release();
  }
}
