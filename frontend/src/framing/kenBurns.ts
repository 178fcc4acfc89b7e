import type { KenBurnsDirection, KenBurnsParams, TransformKeyframe, ZoomMotion } from "../project/types";
import { clampKenBurnsScale, clampUnit, KEN_BURNS_MAX_END_SCALE, KEN_BURNS_MIN_END_SCALE } from "./keyframe";

export const ZOOM_STEP = 0.1;
export const PAN_STEP = 0.15;
export const MOTION_EPSILON = 0.0001;

export interface KenBurnsMotion {
  direction?: KenBurnsDirection;
  zoomMotion?: ZoomMotion;
}

export interface AvailableMotions {
  up: boolean;
  down: boolean;
  left: boolean;
  right: boolean;
  zoomIn: boolean;
  zoomOut: boolean;
}

export function availableMotions(k: TransformKeyframe): AvailableMotions {
  return {
    up: k.panY > 0,
    down: k.panY < 1,
    left: k.panX > 0,
    right: k.panX < 1,
    zoomIn: k.scale < KEN_BURNS_MAX_END_SCALE,
    zoomOut: k.scale > KEN_BURNS_MIN_END_SCALE,
  };
}

export function sanitizeMotion(motion: KenBurnsMotion, available: AvailableMotions): KenBurnsMotion {
  const result: KenBurnsMotion = {};
  if (motion.direction !== undefined && available[motion.direction]) result.direction = motion.direction;
  const zoom = motion.zoomMotion;
  if ((zoom === "in" && available.zoomIn) || (zoom === "out" && available.zoomOut)) result.zoomMotion = zoom;
  return result;
}

export function stepKeyframe(start: TransformKeyframe, motion: KenBurnsMotion): TransformKeyframe {
  const zoom = motion.zoomMotion === "in" ? ZOOM_STEP : motion.zoomMotion === "out" ? -ZOOM_STEP : 0;
  const dx = motion.direction === "left" ? -PAN_STEP : motion.direction === "right" ? PAN_STEP : 0;
  const dy = motion.direction === "up" ? -PAN_STEP : motion.direction === "down" ? PAN_STEP : 0;
  return {
    scale: clampKenBurnsScale(start.scale + zoom),
    panX: dx === 0 ? start.panX : clampUnit(start.panX + dx),
    panY: dy === 0 ? start.panY : clampUnit(start.panY + dy),
  };
}

/** A move from `start` in the wished direction and zoom, dropping what the start does not allow. */
export function kenBurnsFrom(start: TransformKeyframe, motion: KenBurnsMotion): KenBurnsParams {
  const allowed = sanitizeMotion(motion, availableMotions(start));
  const params: KenBurnsParams = { from: { ...start }, to: stepKeyframe(start, allowed), easing: "linear" };
  if (allowed.direction !== undefined) params.direction = allowed.direction;
  if (allowed.zoomMotion !== undefined) params.zoomMotion = allowed.zoomMotion;
  return params;
}

/** Reads the motion of a move back from its two keyframes (a tie goes to the horizontal). */
export function inferKenBurnsMotion(from: TransformKeyframe, to: TransformKeyframe): KenBurnsMotion {
  const motion: KenBurnsMotion = {};
  const dx = to.panX - from.panX;
  const dy = to.panY - from.panY;
  if (Math.abs(dx) > MOTION_EPSILON || Math.abs(dy) > MOTION_EPSILON) {
    if (Math.abs(dx) >= Math.abs(dy)) motion.direction = dx < 0 ? "left" : "right";
    else motion.direction = dy < 0 ? "up" : "down";
  }
  const ds = to.scale - from.scale;
  if (Math.abs(ds) > MOTION_EPSILON) motion.zoomMotion = ds > 0 ? "in" : "out";
  return motion;
}
