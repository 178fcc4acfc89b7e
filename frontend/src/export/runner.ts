import { beginActiveExportRun, endActiveExportRun } from "./activeRun";
import type { ExportClient } from "./exportClient";
import { jobBarPercent } from "./progressBands";
import {
  buildExportRequest,
  type ExportAssetInput,
  type ExportJobInput,
  type ExportPhase,
  type ExportProgressPayload,
  type ExportRunResult,
} from "./requestSchema";

/** One accepted progress message, placed within the whole plan. */
export interface ExportRunProgress extends Omit<ExportProgressPayload, "percent"> {
  jobIndex: number;
  jobCount: number;
  job: ExportJobInput;
  /** Of the whole plan, 0 to 100, each job's steps in their bands of its share. */
  percent: number;
}

export const CANCELLED_BETWEEN_JOBS_MESSAGE = "Export cancelled.";

/** (m + p / 100) / n × 100, limited to 0..100. */
export function overallExportPercent(jobIndex: number, jobCount: number, jobPercent: number): number {
  if (jobCount <= 0) return 0;
  const overall = ((jobIndex + jobPercent / 100) / jobCount) * 100;
  return Math.min(100, Math.max(0, overall));
}

/** The export engine encodes a video job of this many segments or more in parallel pieces. */
export const SEGMENTED_EXPORT_THRESHOLD = 30;

export function segmentedExportHint(
  jobs: readonly ExportJobInput[],
): { phase: Extract<ExportPhase, "encode_segments">; segmentCount: number } | undefined {
  const first = jobs[0];
  if (first === undefined || (first.kind !== "muxed" && first.kind !== "video_only")) return undefined;
  const segmentCount = first.ir.videoSegments.length;
  return segmentCount >= SEGMENTED_EXPORT_THRESHOLD ? { phase: "encode_segments", segmentCount } : undefined;
}

/**
 * Sends the jobs one after another and stops at the first error result,
 * which is returned as it came. A cancel requested between two jobs stops the
 * run before the next one. A request that fails its schema, a rejected call
 * or a malformed reply throws.
 */
export async function runExportJobs(
  client: ExportClient,
  jobs: readonly ExportJobInput[],
  assets: readonly ExportAssetInput[],
  onProgress?: (progress: ExportRunProgress) => void,
): Promise<ExportRunResult> {
  const run = beginActiveExportRun();
  try {
    const jobCount = jobs.length;
    for (const [jobIndex, job] of jobs.entries()) {
      const request = buildExportRequest(job, assets);
      if (run.cancelRequested) {
        return { status: "error", data: { code: "cancelled", message: CANCELLED_BETWEEN_JOBS_MESSAGE } };
      }
      let recancelled = false;
      const result = await client.runExport(request, (message) => {
        // A cancel sent just before the engine took up this job found nothing
        // to stop; now that the job reports, send it again.
        if (run.cancelRequested && !recancelled) {
          recancelled = true;
          client.cancelExport().catch(() => undefined);
        }
        onProgress?.({
          ...message,
          jobIndex,
          jobCount,
          job,
          percent: overallExportPercent(jobIndex, jobCount, jobBarPercent(message)),
        });
      });
      if (result.status === "error") return result;
    }
    const last = jobs[jobCount - 1];
    return { status: "ok", data: { outputPath: last?.outputPath ?? "", durationMs: 0 } };
  } finally {
    endActiveExportRun(run);
  }
}
