// The composition as the export engine reads it and the preview plays it.
import type { KenBurnsDirection, ZoomMotion } from "../project/types";

export interface CompositionCanvasInput {
  width: number;
  height: number;
  fps: number;
}

export interface TransformKeyframeInput {
  scale: number;
  panX: number;
  panY: number;
}

export interface KenBurnsParamsInput {
  from: TransformKeyframeInput;
  to: TransformKeyframeInput;
  easing: "linear" | "easeInOut";
  direction?: KenBurnsDirection;
  zoomMotion?: ZoomMotion;
}

export interface ViewportInsetsInput {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export interface ImageTransformInput {
  mode: "static" | "kenBurns";
  fit?: "contain" | "cover";
  cropEnabled?: boolean;
  static?: TransformKeyframeInput;
  kenBurns?: KenBurnsParamsInput;
  rotationDegrees?: number;
  viewportInsets?: ViewportInsetsInput;
}

export interface ImageTransitionOutInput {
  type: "cut" | "dissolve" | "wipe";
  durationMs: number;
  /** Shown by the preview only; the export request never carries it. */
  wipeDirection?: "left" | "right" | "up" | "down";
}

export interface SongTransitionOutInput {
  type: "cut" | "fade";
  durationMs: number;
}

export interface AudioParamsInput {
  fadeInMs: number;
  fadeOutMs: number;
  gain?: number;
}

export interface VideoSegmentInput {
  clipId: string;
  assetId: string;
  timelineStartMs: number;
  timelineEndMs: number;
  transform: ImageTransformInput;
  transitionOut?: ImageTransitionOutInput;
  sourceDurationMs?: number;
  sourceStartMs?: number;
}

export type AudioSource = "song" | "video";

export interface AudioSegmentInput {
  clipId: string;
  assetId: string;
  timelineStartMs: number;
  timelineEndMs: number;
  sourceStartMs: number;
  audioParams: AudioParamsInput;
  source: AudioSource;
  transitionOut?: SongTransitionOutInput;
}

export interface CompositionIrInput {
  totalDurationMs: number;
  canvas: CompositionCanvasInput;
  videoSegments: VideoSegmentInput[];
  audioSegments: AudioSegmentInput[];
  masterGain: number;
}
