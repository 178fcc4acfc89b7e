import type { MediaImportState } from "../../store";

export function importStatusLine(state: MediaImportState): string | null {
  const counted = state.stepTotal > 0;
  const steps = `(${state.stepCompleted}/${state.stepTotal})`;
  switch (state.phase) {
    case "idle":
      return null;
    case "scanning":
      return counted ? `Scanning ${steps}…` : "Scanning…";
    case "copying":
      return counted ? `Copying files ${steps}…` : "Copying files…";
    case "probing":
      return counted ? `Analyzing media ${steps}…` : "Analyzing media…";
    case "generating":
      return "Building timeline…";
  }
}

/** The whole-number percentage, or null when the import has no total. */
export function importPercent(state: MediaImportState): number | null {
  if (state.phase === "idle" || state.total <= 0) return null;
  return Math.round((state.completed / state.total) * 100);
}
