import { useEffect, useState } from "react";
import { AppIcon, secondaryButtonStyle } from "../../controls";
import {
  FINALIZING_MESSAGE,
  isReadBackProgress,
  type ExportExecutionState,
  type ExportRunningState,
} from "../../export";
import { formatClockMs } from "../../utils";

/** How long a segmented run may go without a finished segment before its detail line pulses. */
export const SEGMENT_STALL_PULSE_MS = 15_000;

export function exportPhaseLabel(state: ExportRunningState): string {
  const { phase } = state;
  if (phase === "encode_segments" && state.segmentCount !== undefined) {
    // The engine counts the pieces it cuts the timeline into, which outnumber
    // the clips a long one splits into several: the text says what it counts.
    return `Encoding clips… (${state.segmentsCompleted ?? 0} of ${state.segmentCount} pieces complete)`;
  }
  if (phase === "stitch" && state.stitchChunkCount !== undefined) {
    const done = state.stitchChunksCompleted ?? 0;
    return (state.stitchPassIndex ?? 0) > 0
      ? `Merging stitched batches… (${done} of ${state.stitchChunkCount} complete)`
      : `Stitching clips… (${done} of ${state.stitchChunkCount} batches complete)`;
  }
  if (phase === "stitch") return "Stitching clips…";
  if (phase === "mux") return "Muxing audio…";
  if (isReadBackProgress(state)) return FINALIZING_MESSAGE;
  if (phase === "encode") return "Rendering timeline…";
  return `Exporting job ${state.jobIndex + 1} of ${state.jobCount}…`;
}

export function shouldPulseDetail(state: ExportRunningState, nowMs: number): boolean {
  return (
    state.phase === "encode_segments" &&
    (state.segmentsCompleted ?? 0) === 0 &&
    nowMs - state.startedAtMs > SEGMENT_STALL_PULSE_MS
  );
}

function RunningCard({ state }: { state: ExportRunningState }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const detail = state.message && state.message !== "" ? state.message : state.currentOutputPath;
  const time =
    state.totalDurationMs > 0
      ? `${formatClockMs(state.outTimeMs)} / ${formatClockMs(state.totalDurationMs)}`
      : formatClockMs(state.outTimeMs);
  return (
    <div role="status" aria-live="polite" className="rounded-lg border border-border bg-surface p-3 text-sm">
      <div className="flex justify-between gap-3 font-medium text-text">
        <span>{exportPhaseLabel(state)}</span>
        <span>{Math.round(state.percent)}%</span>
      </div>
      <p
        className={`mt-1 truncate text-xs text-text-muted ${shouldPulseDetail(state, now) ? "animate-pulse" : ""}`}
        title={detail}
        data-testid="export-detail"
      >
        {detail}
      </p>
      <div className="mt-1 flex justify-between text-xs text-text-muted">
        <span>{time}</span>
        <span>{formatClockMs(Math.max(0, now - state.startedAtMs))} elapsed</span>
      </div>
      <div className="mt-2 h-2 overflow-hidden rounded bg-bg">
        <div className="h-full bg-primary" style={{ width: `${state.percent}%` }} />
      </div>
    </div>
  );
}

export function ExportProgressView({ state, onReveal }: { state: ExportExecutionState; onReveal: () => void }) {
  switch (state.status) {
    case "idle":
      return null;
    case "running":
      return <RunningCard state={state} />;
    case "success":
      return (
        <div
          role="status"
          className="flex items-center justify-between gap-3 rounded-lg border border-border bg-surface p-3 text-sm"
        >
          <span className="font-medium text-secondary">Export complete</span>
          {state.outputPaths.length > 0 ? (
            <button type="button" className={secondaryButtonStyle("sm")} onClick={onReveal}>
              <AppIcon name="folder" size={16} />
              Reveal on disk
            </button>
          ) : null}
        </div>
      );
    case "cancelled":
      return (
        <div role="status" className="rounded-lg border border-border bg-surface p-3 text-sm text-text">
          Export cancelled.
        </div>
      );
    case "error":
      return (
        <div role="alert" className="rounded-lg border border-red-500/60 bg-red-500/10 p-3 text-sm text-red-200">
          <p className="font-medium">Export failed</p>
          <p className="mt-1 break-words">{state.message}</p>
        </div>
      );
  }
}
