import type { Size } from "../../framing";

/** Every preview and thumbnail canvas has this shape, written for style sheets. */
export const PREVIEW_ASPECT_RATIO = "16 / 9";

/** The 16:9 canvas for a long edge of `longEdgePx` pixels (halves round up). */
export function canvasSizeForLongEdge(longEdgePx: number): Size {
  return { width: longEdgePx, height: Math.floor((longEdgePx * 9) / 16 + 0.5) };
}
