// Where a framed picture lands on the preview canvas. The export builds its
// filter graphs from the same rules; config/framing-cases.json holds both to them.
import { clampUnit, coverScale, framingAt } from "../../framing";
import type { ImageTransform, TransformKeyframe } from "../../project/types";

export interface ViewportGeometry {
  imageWidth: number;
  imageHeight: number;
  viewportWidth: number;
  viewportHeight: number;
  canvasWidth: number;
  canvasHeight: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DrawRect {
  srcX: number;
  srcY: number;
  srcW: number;
  srcH: number;
  destX: number;
  destY: number;
  destW: number;
  destH: number;
}

export type ScaleRegime = "zoomOut" | "grow" | "crop";

export const MIN_FRAMING_SCALE = 0.5;
export const MAX_FRAMING_SCALE = 3;

export function viewportGeometry(
  imageWidth: number,
  imageHeight: number,
  canvasWidth: number,
  canvasHeight: number,
): ViewportGeometry {
  const k = Math.min(canvasWidth / imageWidth, canvasHeight / imageHeight);
  return {
    imageWidth,
    imageHeight,
    viewportWidth: imageWidth * k,
    viewportHeight: imageHeight * k,
    canvasWidth,
    canvasHeight,
  };
}

export function coverRatioOf(g: ViewportGeometry): number {
  return coverScale(g.imageWidth, g.imageHeight, g.canvasWidth, g.canvasHeight);
}

export function scaleRegime(scale: number, coverRatio: number): ScaleRegime {
  if (scale < 1) return "zoomOut";
  if (scale < coverRatio) return "grow";
  return "crop";
}

/** Pan 0 puts the picture at its lowest allowed position on the axis, 1 at its highest. */
export function placeAlongAxis(start: number, length: number, size: number, pan: number): number {
  const p = clampUnit(pan);
  const free = length - size;
  if (free > 0) return start + p * free;
  return start + length - size + p * (size - length);
}

export function clampFraming(keyframe: TransformKeyframe, g: ViewportGeometry): TransformKeyframe {
  const maxScale = Math.max(coverRatioOf(g), MAX_FRAMING_SCALE);
  return {
    scale: Math.min(maxScale, Math.max(MIN_FRAMING_SCALE, keyframe.scale)),
    panX: clampUnit(keyframe.panX),
    panY: clampUnit(keyframe.panY),
  };
}

export function clampedFramingAt(
  progress: number,
  transform: ImageTransform,
  imageWidth: number,
  imageHeight: number,
  canvasWidth: number,
  canvasHeight: number,
): TransformKeyframe {
  return clampFraming(
    framingAt(progress, transform),
    viewportGeometry(imageWidth, imageHeight, canvasWidth, canvasHeight),
  );
}

/** The whole picture at `scale`, placed by the pans inside `slot` (it may reach beyond it). */
function placedPicture(g: ViewportGeometry, scale: number, slot: Rect, panX: number, panY: number): Rect {
  const width = g.viewportWidth * scale;
  const height = g.viewportHeight * scale;
  return {
    x: placeAlongAxis(slot.x, slot.width, width, panX),
    y: placeAlongAxis(slot.y, slot.height, height, panY),
    width,
    height,
  };
}

export function destinationRect(
  g: ViewportGeometry,
  scale: number,
  coverRatio: number,
  slot: Rect,
  panX: number,
  panY: number,
): Rect {
  if (scaleRegime(scale, coverRatio) === "crop") return { ...slot };
  return placedPicture(g, scale, slot, panX, panY);
}

const emptyRect: Readonly<Rect> = Object.freeze({ x: 0, y: 0, width: 0, height: 0 });

export function sourceRect(keyframe: TransformKeyframe, g: ViewportGeometry, slot: Rect): Rect {
  const k = clampFraming(keyframe, g);
  if (scaleRegime(k.scale, coverRatioOf(g)) !== "crop") {
    return { x: 0, y: 0, width: g.imageWidth, height: g.imageHeight };
  }
  const p = placedPicture(g, k.scale, slot, k.panX, k.panY);
  const ix = Math.max(p.x, slot.x);
  const iy = Math.max(p.y, slot.y);
  const iw = Math.min(p.x + p.width, slot.x + slot.width) - ix;
  const ih = Math.min(p.y + p.height, slot.y + slot.height) - iy;
  if (iw <= 0 || ih <= 0) return { ...emptyRect };
  const out = {
    x: ((ix - p.x) / p.width) * g.imageWidth,
    y: ((iy - p.y) / p.height) * g.imageHeight,
    width: (iw / p.width) * g.imageWidth,
    height: (ih / p.height) * g.imageHeight,
  };
  return out.width <= 0 || out.height <= 0 ? { ...emptyRect } : out;
}
