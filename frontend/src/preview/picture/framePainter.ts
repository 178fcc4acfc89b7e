// Draws one preview frame (or a transition between two) on a 2D canvas
// context. Callers choose the clip and the moment; nothing here is kept
// between calls.
import { visibleRectForInsets, type QuarterTurn, type Size } from "../../framing";
import type { TransformKeyframe, ViewportInsets } from "../../project/types";
import {
  clampFraming,
  coverRatioOf,
  destinationRect,
  sourceRect,
  viewportGeometry,
  type DrawRect,
  type Rect,
} from "./geometry";

/** A decoded picture the canvas can draw. */
export type FrameSource = CanvasImageSource;

export type WipeDirection = "left" | "right" | "up" | "down";

export interface FramePaintParams {
  /** The frame's size after the quarter turn. */
  imageWidth: number;
  imageHeight: number;
  canvasWidth: number;
  canvasHeight: number;
  keyframe: TransformKeyframe;
  /** The turn this frame source still needs (0 when it arrives upright). */
  rotationDegrees: QuarterTurn;
  cropEnabled: boolean;
  viewportInsets?: ViewportInsets;
}

export interface DrawPlan {
  rect: DrawRect;
  mask: Rect | undefined;
}

export const BLACK = "#000000";
export const PLACEHOLDER_BACKGROUND = "#1a1a1a";
export const PLACEHOLDER_TEXT_COLOUR = "#888888";
// The preview shows its canvas scaled down to a fraction of its size: the
// message grows with the canvas (a twelfth of its height) so that it stays
// readable there, and never drops below 16 px on a small canvas.
export function placeholderFont(height: number): string {
  const px = Math.max(16, Math.round(height / 12));
  return `${px}px system-ui, sans-serif`;
}
export const DEFAULT_PLACEHOLDER_MESSAGE = "Asset unavailable";

export function drawPlanOf(params: FramePaintParams): DrawPlan {
  const { imageWidth, imageHeight, canvasWidth, canvasHeight } = params;
  const g = viewportGeometry(imageWidth, imageHeight, canvasWidth, canvasHeight);
  const cover = coverRatioOf(g);
  const slot: Rect = { x: 0, y: 0, width: canvasWidth, height: canvasHeight };
  const k = clampFraming(params.keyframe, g);
  const src = sourceRect(k, g, slot);
  const dest = destinationRect(g, k.scale, cover, slot, k.panX, k.panY);
  return {
    rect: {
      srcX: src.x,
      srcY: src.y,
      srcW: src.width,
      srcH: src.height,
      destX: dest.x,
      destY: dest.y,
      destW: dest.width,
      destH: dest.height,
    },
    mask: params.cropEnabled ? visibleRectForInsets(canvasWidth, canvasHeight, params.viewportInsets) : undefined,
  };
}

/** The size a frame source reports about itself, or none for an object it cannot tell. */
export function frameSourceSize(source: FrameSource): Size | undefined {
  if (typeof HTMLVideoElement !== "undefined" && source instanceof HTMLVideoElement) {
    return { width: source.videoWidth, height: source.videoHeight };
  }
  if (typeof HTMLImageElement !== "undefined" && source instanceof HTMLImageElement) {
    return { width: source.naturalWidth, height: source.naturalHeight };
  }
  const sized = source as { width?: unknown; height?: unknown };
  if (typeof sized.width === "number" && typeof sized.height === "number") {
    return { width: sized.width, height: sized.height };
  }
  return undefined;
}

const sideways = (q: QuarterTurn) => q === 90 || q === 270;

/**
 * The draw rectangle's source part, moved into the frame source's own pixel
 * grid. The rectangle is first turned back into the unturned frame, then
 * rescaled to the source's natural size, for every quarter turn: thumbnails
 * and caches hand in downscaled copies, not the file's own pixels.
 */
export function orientSourceRect(
  rect: DrawRect,
  q: QuarterTurn,
  imageWidth: number,
  imageHeight: number,
  natural: Size,
): Rect {
  const unturnedW = sideways(q) ? imageHeight : imageWidth;
  const unturnedH = sideways(q) ? imageWidth : imageHeight;
  const { srcX, srcY, srcW, srcH } = rect;
  let r: Rect;
  switch (q) {
    case 90:
      r = { x: srcY, y: unturnedH - srcX - srcW, width: srcH, height: srcW };
      break;
    case 180:
      r = { x: unturnedW - srcX - srcW, y: unturnedH - srcY - srcH, width: srcW, height: srcH };
      break;
    case 270:
      r = { x: unturnedW - srcY - srcH, y: srcX, width: srcH, height: srcW };
      break;
    default:
      r = { x: srcX, y: srcY, width: srcW, height: srcH };
  }
  const fx = unturnedW > 0 ? natural.width / unturnedW : 1;
  const fy = unturnedH > 0 ? natural.height / unturnedH : 1;
  return { x: r.x * fx, y: r.y * fy, width: r.width * fx, height: r.height * fy };
}

function drawPicture(context: CanvasRenderingContext2D, source: FrameSource, params: FramePaintParams): void {
  const natural = frameSourceSize(source) ?? { width: params.imageWidth, height: params.imageHeight };
  const { rect, mask } = drawPlanOf(params);
  const q = params.rotationDegrees;
  const src = orientSourceRect(rect, q, params.imageWidth, params.imageHeight, natural);
  if (!(src.width > 0) || !(src.height > 0)) return;
  if (mask) {
    context.save();
    context.beginPath();
    context.rect(mask.x, mask.y, mask.width, mask.height);
    context.clip();
  }
  if (q === 0) {
    context.drawImage(source, src.x, src.y, src.width, src.height, rect.destX, rect.destY, rect.destW, rect.destH);
  } else {
    const w = sideways(q) ? rect.destH : rect.destW;
    const h = sideways(q) ? rect.destW : rect.destH;
    context.save();
    context.translate(rect.destX + rect.destW / 2, rect.destY + rect.destH / 2);
    context.rotate((q * Math.PI) / 180);
    context.drawImage(source, src.x, src.y, src.width, src.height, -w / 2, -h / 2, w, h);
    context.restore();
  }
  if (mask) context.restore();
}

export function fillBlack(context: CanvasRenderingContext2D, width: number, height: number): void {
  context.fillStyle = BLACK;
  context.fillRect(0, 0, width, height);
}

export function paintFrame(context: CanvasRenderingContext2D, source: FrameSource, params: FramePaintParams): void {
  fillBlack(context, params.canvasWidth, params.canvasHeight);
  drawPicture(context, source, params);
}

/**
 * (1 − p) × A + p × B per pixel, where A and B are each a black frame with
 * its picture: A is laid on black at alpha 1 − p and B added at alpha p, so
 * black adds nothing and no second canvas is needed.
 */
export function paintDissolve(
  context: CanvasRenderingContext2D,
  outgoing: FrameSource,
  incoming: FrameSource,
  outgoingParams: FramePaintParams,
  incomingParams: FramePaintParams,
  progress: number,
): void {
  const p = Math.min(1, Math.max(0, progress));
  fillBlack(context, outgoingParams.canvasWidth, outgoingParams.canvasHeight);
  context.save();
  context.globalAlpha = 1 - p;
  drawPicture(context, outgoing, outgoingParams);
  context.globalCompositeOperation = "lighter";
  context.globalAlpha = p;
  drawPicture(context, incoming, incomingParams);
  context.restore();
}

/**
 * The band of the incoming picture at progress p. A direction names where
 * the wipe's edge travels: "left" reveals from the right edge leftwards, as
 * the export's "wipeleft" does, and "up" from the bottom edge upwards.
 */
export function wipeRevealRect(direction: string, width: number, height: number, progress: number): Rect {
  const p = Math.min(1, Math.max(0, progress));
  const w = Math.max(0, width * p);
  const h = Math.max(0, height * p);
  switch (direction) {
    case "left":
      return { x: width - w, y: 0, width: w, height };
    case "right":
      return { x: 0, y: 0, width: w, height };
    case "up":
      return { x: 0, y: height - h, width, height: h };
    default:
      return { x: 0, y: 0, width, height: h };
  }
}

export function paintWipe(
  context: CanvasRenderingContext2D,
  outgoing: FrameSource,
  incoming: FrameSource,
  outgoingParams: FramePaintParams,
  incomingParams: FramePaintParams,
  direction: string,
  progress: number,
): void {
  paintFrame(context, outgoing, outgoingParams);
  const band = wipeRevealRect(direction, incomingParams.canvasWidth, incomingParams.canvasHeight, progress);
  if (!(band.width > 0) || !(band.height > 0)) return;
  context.save();
  context.beginPath();
  context.rect(band.x, band.y, band.width, band.height);
  context.clip();
  drawPicture(context, incoming, incomingParams);
  context.restore();
}

export function paintPlaceholder(
  context: CanvasRenderingContext2D,
  width: number,
  height: number,
  message: string = DEFAULT_PLACEHOLDER_MESSAGE,
): void {
  fillBlack(context, width, height);
  context.fillStyle = PLACEHOLDER_BACKGROUND;
  context.fillRect(0, 0, width, height);
  context.fillStyle = PLACEHOLDER_TEXT_COLOUR;
  context.font = placeholderFont(height);
  context.textAlign = "center";
  context.textBaseline = "middle";
  context.fillText(message, width / 2, height / 2);
}
