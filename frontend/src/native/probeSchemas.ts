// The media commands' replies as this side checks them, after null removal.
import { z } from "zod";
import { mediaAssetKindSchema, mediaProbeSchema } from "../project/schema";

export const probeErrorCodeSchema = z.enum([
  "not_found",
  "unreadable",
  "unsupported",
  "ffprobe_failed",
  "inspector_unavailable",
  // The host refused the path before anything read it: it lies outside what the page may read.
  "not_allowed",
  // A picture larger than the app can open; the message, in the user's words, names its size.
  "too_large",
]);

export const probeErrorSchema = z.object({ code: probeErrorCodeSchema, message: z.string() });

export const probeResultSchema = z.discriminatedUnion("status", [
  z.object({ status: z.literal("ok"), data: mediaProbeSchema }),
  z.object({ status: z.literal("error"), data: probeErrorSchema }),
]);

export type ProbeResult = z.output<typeof probeResultSchema>;

/**
 * One file's result inside a batch: a result the schema refuses stands for
 * that file failing, like a file that cannot be read, so that one odd file
 * cannot fail the other files of its import.
 */
export function checkedBatchResult(raw: unknown): ProbeResult {
  const parsed = probeResultSchema.safeParse(raw);
  if (parsed.success) return parsed.data;
  const reasons = parsed.error.issues.map((issue) => `${issue.path.join(".") || "result"}: ${issue.message}`);
  return { status: "error", data: { code: "unreadable", message: `Unusable probe result (${reasons.join("; ")})` } };
}

const batchResultSchema = z.unknown().transform(checkedBatchResult);

export const probeBatchReplySchema = z.array(batchResultSchema);

export const probeProgressPayloadSchema = z.object({
  index: z.number().int().min(0),
  total: z.number().int().min(0),
  path: z.string(),
  result: batchResultSchema,
});

export const previewErrorCodeSchema = z.enum(["not_found", "unreadable", "ffmpeg_failed"]);

export const previewReplySchema = z.discriminatedUnion("status", [
  z.object({ status: z.literal("ok"), data: z.object({ path: z.string() }) }),
  z.object({ status: z.literal("error"), data: z.object({ code: previewErrorCodeSchema, message: z.string() }) }),
]);

export const probeMediaItemSchema = z.object({ path: z.string(), kind: mediaAssetKindSchema });

export type ProbeErrorCode = z.output<typeof probeErrorCodeSchema>;
export type ProbeError = z.output<typeof probeErrorSchema>;
export type ProbeProgressPayload = z.output<typeof probeProgressPayloadSchema>;
export type ProbeMediaItem = z.output<typeof probeMediaItemSchema>;
export type ExtractPreviewFrameResult = z.output<typeof previewReplySchema>;
export type ExtractPreviewAudioResult = ExtractPreviewFrameResult;
