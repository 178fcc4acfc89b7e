// What an import announces at each step. The overall counters run over every
// file the import handles: a phase starts at `before` (the files earlier
// phases counted) and adds its own step counters to it.
import type { MediaImportPhase, MediaImportState, MediaImportTarget } from "../types";

export interface ImportStep {
  phase: Exclude<MediaImportPhase, "idle">;
  /** Files the earlier phases counted. */
  before: number;
  done: number;
  total: number;
  path: string | null;
}

export function importProgress(target: MediaImportTarget, step: ImportStep): MediaImportState {
  return {
    phase: step.phase,
    target,
    completed: step.before + step.done,
    total: step.before + step.total,
    stepCompleted: step.done,
    stepTotal: step.total,
    currentPath: step.path,
  };
}
