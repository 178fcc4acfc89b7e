import { requestPhotoThumbnails, requestPreviewFrame } from "../native";
import { getPlatform } from "../platform";
import { canPlayVideoNatively } from "../preview";
import { PhotoStillQueue } from "./photoStillQueue";
import { sharedLoadLimiter, sharedThumbnailCache } from "./thumbnailCache";
import type { ThumbnailLoadDeps } from "./thumbnailLoader";

/** A scroll anywhere in the page within this long counts as scrolling still. */
const SCROLL_SETTLE_MS = 150;
let lastScrollAt = Number.NEGATIVE_INFINITY;
if (typeof document !== "undefined") {
  document.addEventListener("scroll", () => (lastScrollAt = performance.now()), { capture: true, passive: true });
}

/** One queue for every thumbnail, so that their stills are made in shared batches. */
const sharedPhotoStills = new PhotoStillQueue((items, edge) => requestPhotoThumbnails(items, edge), {
  holdBack: () => performance.now() - lastScrollAt < SCROLL_SETTLE_MS,
});

function loadImageElement(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.decoding = "async";
    // Decoded off the page's thread before anyone draws it: drawing an
    // undecoded 12-megapixel photo would decode it in the middle of a frame.
    image.onload = () =>
      image.decode().then(
        () => resolve(image),
        () => resolve(image),
      );
    image.onerror = () => reject(new Error(`Failed to load image: ${url}`));
    image.src = url;
  });
}

/** The real facilities: the platform's local-file URLs, the native still extractor, the shared cache and slots. */
export function defaultThumbnailDeps(): ThumbnailLoadDeps {
  return {
    cache: sharedThumbnailCache,
    limiter: sharedLoadLimiter,
    localFileUrl: (path) => getPlatform().localFileUrl(path),
    canPlayNatively: (path) => canPlayVideoNatively(path),
    requestPreviewFrame: (path, seekSec) => requestPreviewFrame(path, seekSec),
    loadImage: loadImageElement,
    createVideo: () => document.createElement("video"),
    setTimer: (callback, ms) => setTimeout(callback, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    requestPhotoStill: (asset, maxLongEdgePx, signal) =>
      sharedPhotoStills.request(
        { path: asset.path, width: asset.probe?.width, height: asset.probe?.height },
        maxLongEdgePx,
        signal,
      ),
  };
}
