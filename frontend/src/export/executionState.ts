import type { ExportPhase, ExportRunResult } from "./requestSchema";

export interface ExportRunningState {
  status: "running";
  percent: number;
  jobIndex: number;
  jobCount: number;
  currentOutputPath: string;
  outTimeMs: number;
  totalDurationMs: number;
  /** Wall-clock milliseconds when the run started. */
  startedAtMs: number;
  phase?: ExportPhase;
  segmentIndex?: number;
  segmentCount?: number;
  segmentsCompleted?: number;
  segmentsInFlight?: number;
  stitchChunkCount?: number;
  stitchChunksCompleted?: number;
  stitchPassIndex?: number;
  stitchPassCount?: number;
  message?: string;
}

/** The Export tab's run, kept by the project store so that it outlives the tab. */
export type ExportExecutionState =
  | { status: "idle" }
  | ExportRunningState
  | { status: "success"; outputPaths: string[] }
  | { status: "cancelled" }
  | { status: "error"; message: string };

export const idleExportState: ExportExecutionState = Object.freeze({ status: "idle" });

export function isExportRunning(state: ExportExecutionState): state is ExportRunningState {
  return state.status === "running";
}

export function canStartExport(state: ExportExecutionState): boolean {
  return state.status !== "running";
}

export function isCancelledExportResult(result: ExportRunResult): boolean {
  return result.status === "error" && result.data.code === "cancelled";
}

/** A failed run in the event log: its message, with the tool's own lines kept apart as details. */
export function exportFailureEvent(failure: { message: string; details?: string }): {
  kind: "error";
  message: string;
  details?: string;
} {
  const message = `Export failed: ${failure.message}`;
  return failure.details === undefined
    ? { kind: "error", message }
    : { kind: "error", message, details: failure.details };
}
