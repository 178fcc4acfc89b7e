// The preview's display height: never below 160 px, never wider than the
// container allows at 16:9, and leaving room for the controls below it.
export const MIN_PREVIEW_HEIGHT_PX = 160;
export const PREVIEW_HEIGHT_RESERVE_PX = 88 + 8 + 160;
export const HEIGHT_KEY_STEP_PX = 16;

/** The height a resize starts from when the canvas frame has none to measure (not laid out yet). */
export function startHeight(valuePx: number, measuredPx: number): number {
  if (valuePx > 0) return valuePx;
  return measuredPx > 0 ? measuredPx : MIN_PREVIEW_HEIGHT_PX;
}

export interface HeightBounds {
  minimum: number;
  maximum: number;
}

export function heightBounds(containerWidth: number, containerHeight: number): HeightBounds {
  const widthBound = containerWidth <= 0 ? Infinity : Math.max(1, Math.round((containerWidth * 9) / 16));
  const heightBound =
    containerHeight <= 0 ? Infinity : Math.max(MIN_PREVIEW_HEIGHT_PX, containerHeight - PREVIEW_HEIGHT_RESERVE_PX);
  const maximum = Math.min(widthBound, heightBound);
  const minimum = Number.isFinite(maximum) ? Math.min(MIN_PREVIEW_HEIGHT_PX, maximum) : MIN_PREVIEW_HEIGHT_PX;
  return { minimum, maximum };
}

export function clampedHeight(requested: number, containerWidth: number, containerHeight: number): number {
  const { minimum, maximum } = heightBounds(containerWidth, containerHeight);
  return Math.min(maximum, Math.max(minimum, Math.round(requested)));
}

/** None while the container has not been measured. */
export function displayHeight(
  stored: number | null | undefined,
  containerWidth: number,
  containerHeight: number,
): number | undefined {
  const h = clampedHeight(stored ?? Infinity, containerWidth, containerHeight);
  return Number.isFinite(h) ? h : undefined;
}

export function dragHeight(
  startHeight: number,
  startPointerY: number,
  pointerY: number,
  containerWidth: number,
  containerHeight: number,
): number {
  return clampedHeight(startHeight + (pointerY - startPointerY), containerWidth, containerHeight);
}
