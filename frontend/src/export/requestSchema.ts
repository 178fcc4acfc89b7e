// What this side sends with `run_export`, and how it reads the replies and
// progress messages. A request goes out exactly as the schema returns it:
// keys in this order, unknown keys dropped, absent optional keys left out.
import { z } from "zod";
import { compositionIrInputSchema } from "../composition/schema";
import type { CompositionIrInput } from "../composition/types";

const positive = z.number().positive();
const nonNegative = z.number().min(0);
const wholeNonNegative = z.number().int().min(0);

export const exportJobKindSchema = z.enum(["muxed", "video_only", "audio_only", "audio_stem"]);

export const exportJobInputSchema = z.object({
  kind: exportJobKindSchema,
  width: positive.optional(),
  height: positive.optional(),
  fps: positive.optional(),
  outputPath: z.string(),
  clipId: z.string().optional(),
  ir: compositionIrInputSchema,
});

export const exportAssetInputSchema = z.object({
  assetId: z.string(),
  path: z.string(),
  kind: z.enum(["image", "song", "video"]),
  width: positive.optional(),
  height: positive.optional(),
  durationMs: nonNegative.optional(),
  rotation: z.number().int().optional(),
  /** A still picture's EXIF orientation, 1..8: the export frames it for its upright size. */
  orientation: z.number().int().min(1).max(8).optional(),
});

export const runExportRequestSchema = z.object({
  job: exportJobInputSchema,
  assets: z.array(exportAssetInputSchema),
});

export type ExportJobKind = z.output<typeof exportJobKindSchema>;
export type ExportAssetInput = z.output<typeof exportAssetInputSchema>;
export type RunExportRequest = z.output<typeof runExportRequestSchema>;

/** A job as the plan builds it; `ir.masterGain` may be left to its default. */
export interface ExportJobInput {
  kind: ExportJobKind;
  width?: number;
  height?: number;
  fps?: number;
  outputPath: string;
  clipId?: string;
  ir: CompositionIrInput;
}

export const exportErrorCodeSchema = z.enum([
  "invalid_input",
  "unsupported_job",
  "asset_not_found",
  "ffmpeg_failed",
  "cancelled",
  "already_running",
]);

export const exportRunResultSchema = z.discriminatedUnion("status", [
  z.object({ status: z.literal("ok"), data: z.object({ outputPath: z.string(), durationMs: wholeNonNegative }) }),
  z.object({
    status: z.literal("error"),
    // The message is for the window; the details (the tool's own lines) are for the event log.
    data: z.object({ code: exportErrorCodeSchema, message: z.string(), details: z.string().optional() }),
  }),
]);

export const exportPhaseSchema = z.enum(["encode", "encode_segments", "stitch", "mux"]);

export const exportProgressPayloadSchema = z.object({
  percent: z.number().min(0).max(100),
  outTimeMs: wholeNonNegative,
  totalDurationMs: wholeNonNegative,
  phase: exportPhaseSchema.optional(),
  segmentIndex: wholeNonNegative.optional(),
  segmentCount: wholeNonNegative.optional(),
  segmentsCompleted: wholeNonNegative.optional(),
  segmentsInFlight: wholeNonNegative.optional(),
  stitchChunkCount: wholeNonNegative.optional(),
  stitchChunksCompleted: wholeNonNegative.optional(),
  stitchPassIndex: wholeNonNegative.optional(),
  stitchPassCount: wholeNonNegative.optional(),
  message: z.string().optional(),
});

export type ExportErrorCode = z.output<typeof exportErrorCodeSchema>;
export type ExportRunResult = z.output<typeof exportRunResultSchema>;
export type ExportPhase = z.output<typeof exportPhaseSchema>;
export type ExportProgressPayload = z.output<typeof exportProgressPayloadSchema>;

/** The request for one job; throws the schema's error before anything is sent. */
export function buildExportRequest(job: ExportJobInput, assets: readonly ExportAssetInput[]): RunExportRequest {
  return runExportRequestSchema.parse({ job, assets });
}
