// The composition as the export request carries it. Key order is the order it
// is sent in; keys not named here (such as a wipe's direction) are dropped.
import { z } from "zod";
import { VIEWPORT_INSETS_MESSAGE } from "../project/schema";

const ms = z.number().min(0);
const unit = z.number().min(0).max(1);
const positive = z.number().positive();

export const transformKeyframeInputSchema = z.object({
  scale: positive,
  panX: unit,
  panY: unit,
});

export const kenBurnsParamsInputSchema = z.object({
  from: transformKeyframeInputSchema,
  to: transformKeyframeInputSchema,
  easing: z.enum(["linear", "easeInOut"]),
  direction: z.enum(["up", "down", "left", "right"]).optional(),
  zoomMotion: z.enum(["in", "out"]).optional(),
});

export const viewportInsetsInputSchema = z
  .object({ left: unit, right: unit, top: unit, bottom: unit })
  .refine((i) => i.left + i.right < 1 && i.top + i.bottom < 1, { message: VIEWPORT_INSETS_MESSAGE });

export const imageTransformInputSchema = z.object({
  mode: z.enum(["static", "kenBurns"]),
  fit: z.enum(["contain", "cover"]).optional(),
  cropEnabled: z.boolean().optional(),
  static: transformKeyframeInputSchema.optional(),
  kenBurns: kenBurnsParamsInputSchema.optional(),
  rotationDegrees: z.number().int().optional(),
  viewportInsets: viewportInsetsInputSchema.optional(),
});

export const imageTransitionOutInputSchema = z.object({
  type: z.enum(["cut", "dissolve", "wipe"]),
  durationMs: ms,
});

export const songTransitionOutInputSchema = z.object({
  type: z.enum(["cut", "fade"]),
  durationMs: ms,
});

export const audioParamsInputSchema = z.object({
  fadeInMs: ms,
  fadeOutMs: ms,
  gain: unit.optional(),
});

export const videoSegmentInputSchema = z.object({
  clipId: z.string(),
  assetId: z.string(),
  timelineStartMs: ms,
  timelineEndMs: ms,
  transform: imageTransformInputSchema,
  transitionOut: imageTransitionOutInputSchema.optional(),
  sourceDurationMs: ms.optional(),
  sourceStartMs: ms.optional(),
});

export const audioSegmentInputSchema = z.object({
  clipId: z.string(),
  assetId: z.string(),
  timelineStartMs: ms,
  timelineEndMs: ms,
  sourceStartMs: ms,
  audioParams: audioParamsInputSchema,
  source: z.enum(["song", "video"]),
  transitionOut: songTransitionOutInputSchema.optional(),
});

export const compositionCanvasInputSchema = z.object({
  width: positive,
  height: positive,
  fps: positive,
});

export const compositionIrInputSchema = z.object({
  totalDurationMs: ms,
  canvas: compositionCanvasInputSchema,
  videoSegments: z.array(videoSegmentInputSchema),
  audioSegments: z.array(audioSegmentInputSchema),
  masterGain: unit.default(1),
});
