import type { ImageTransform, KenBurnsParams, TransformKeyframe } from "../project/types";

export const defaultKeyframe: Readonly<TransformKeyframe> = Object.freeze({ scale: 1, panX: 0.5, panY: 0.5 });

export const KEN_BURNS_MIN_END_SCALE = 0.5;
export const KEN_BURNS_MAX_END_SCALE = 3;

export function clampUnit(x: number): number {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return x;
}

export function clampKenBurnsScale(s: number): number {
  return Math.min(KEN_BURNS_MAX_END_SCALE, Math.max(KEN_BURNS_MIN_END_SCALE, s));
}

export function lerpKeyframe(a: TransformKeyframe, b: TransformKeyframe, t: number): TransformKeyframe {
  return {
    scale: a.scale + (b.scale - a.scale) * t,
    panX: a.panX + (b.panX - a.panX) * t,
    panY: a.panY + (b.panY - a.panY) * t,
  };
}

export function startKeyframe(transform: ImageTransform): TransformKeyframe {
  return transform.static ?? transform.kenBurns?.from ?? { ...defaultKeyframe };
}

export function kenBurnsParamsOf(transform: ImageTransform): KenBurnsParams {
  if (transform.kenBurns) return transform.kenBurns;
  const start = startKeyframe(transform);
  return { from: start, to: start, easing: "linear" };
}

/** The framing at clip-relative progress 0..1 (motion is linear in time). */
export function framingAt(progress: number, transform: ImageTransform): TransformKeyframe {
  if (transform.mode === "static") return startKeyframe(transform);
  const { from, to } = kenBurnsParamsOf(transform);
  return lerpKeyframe(from, to, clampUnit(progress));
}
