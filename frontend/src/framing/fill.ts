import type { ImageTransform, TransformKeyframe, ViewportInsets } from "../project/types";

/** The scale (in contain-fit units) at which the picture covers the box. */
export function coverScale(width: number, height: number, boxWidth: number, boxHeight: number): number {
  const a = boxWidth / width;
  const b = boxHeight / height;
  const low = Math.min(a, b);
  if (low === 0) return 1;
  return Math.max(a, b) / low;
}

export function coverFillKeyframe(
  width: number,
  height: number,
  boxWidth: number,
  boxHeight: number,
): TransformKeyframe {
  return { scale: coverScale(width, height, boxWidth, boxHeight), panX: 0.5, panY: 0.5 };
}

export function coverFillTransform(width: number, height: number, boxWidth: number, boxHeight: number): ImageTransform {
  return { mode: "static", static: coverFillKeyframe(width, height, boxWidth, boxHeight) };
}

export const noInsets: Readonly<ViewportInsets> = Object.freeze({ left: 0, right: 0, top: 0, bottom: 0 });

export function insetsOrNone(insets: ViewportInsets | undefined): ViewportInsets {
  return insets ?? { ...noInsets };
}

export function hasInsets(insets: ViewportInsets | undefined): boolean {
  return insets !== undefined && (insets.left !== 0 || insets.right !== 0 || insets.top !== 0 || insets.bottom !== 0);
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function visibleRectForInsets(width: number, height: number, insets: ViewportInsets | undefined): Rect {
  const i = insetsOrNone(insets);
  const left = i.left * width;
  const right = i.right * width;
  const top = i.top * height;
  const bottom = i.bottom * height;
  return { x: left, y: top, width: Math.max(0, width - left - right), height: Math.max(0, height - top - bottom) };
}
