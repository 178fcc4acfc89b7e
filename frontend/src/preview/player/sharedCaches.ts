// One photo cache and one set of video elements for every player in the
// window. The photo copies are downscaled for the canvas they are drawn on,
// so the cache is remade when that size changes.
import { ImageCache } from "../picture/imageCache";
import { VideoFrameSource } from "../picture/videoFrameSource";

let images: { cache: ImageCache; width: number; height: number } | undefined;
let videos: VideoFrameSource | undefined;

export function sharedImageCache(canvas: { width: number; height: number }): ImageCache {
  if (!images || images.width !== canvas.width || images.height !== canvas.height) {
    images = { cache: new ImageCache({ maxCopySize: canvas }), ...canvas };
  }
  return images.cache;
}

export function sharedVideoFrameSource(): VideoFrameSource {
  videos ??= new VideoFrameSource();
  return videos;
}
