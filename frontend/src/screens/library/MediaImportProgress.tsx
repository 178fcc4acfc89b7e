import type { MediaImportState } from "../../store";
import { fileNameOf } from "../../utils/paths";
import { importPercent, importStatusLine } from "./importProgress";

export function MediaImportProgress({ state }: { state: MediaImportState }) {
  const line = importStatusLine(state);
  if (line === null) return null;
  const percent = importPercent(state);
  return (
    <div
      role="status"
      aria-label="Import progress"
      className="flex flex-col gap-1 rounded-lg border border-border p-3 text-sm"
    >
      <div className="flex items-center justify-between gap-2">
        <span>{line}</span>
        {percent !== null ? <span>{percent}%</span> : null}
      </div>
      {state.currentPath ? (
        <span className="truncate text-xs text-text-muted" title={state.currentPath}>
          {fileNameOf(state.currentPath)}
        </span>
      ) : null}
      {percent !== null ? (
        <div
          role="progressbar"
          aria-label="Import progress bar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
          className="h-1.5 overflow-hidden rounded bg-border"
        >
          <div className="h-full bg-primary" style={{ width: `${percent}%` }} />
        </div>
      ) : null}
    </div>
  );
}
