// The one export run of this page. A cancel is noted here as well as sent to
// the native side, so that a cancel arriving between two jobs, when nothing
// runs natively, still stops the run before its next job.

export interface ActiveExportRun {
  cancelRequested: boolean;
}

let active: ActiveExportRun | null = null;

export function beginActiveExportRun(): ActiveExportRun {
  active = { cancelRequested: false };
  return active;
}

export function endActiveExportRun(run: ActiveExportRun): void {
  if (active === run) active = null;
}

export function noteExportCancelRequested(): void {
  if (active) active.cancelRequested = true;
}
