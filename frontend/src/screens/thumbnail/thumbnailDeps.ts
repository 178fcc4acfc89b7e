import { requestPreviewFrame, sharedLoadLimiter, sharedThumbnailCache } from "../../native";
import { getPlatform } from "../../platform";
import { canPlayVideoNatively } from "../../preview/nativeVideo";
import type { ThumbnailLoadDeps } from "./thumbnailLoader";

function loadImageElement(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.decoding = "async";
    image.onload = () => resolve(image);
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
  };
}
