/**
 * Reads the default photo duration field: seconds as typed, to whole
 * milliseconds. Text that is empty, not a finite number, not above 0, or that
 * rounds to less than 1 ms gives null (a 0 ms default would make the project
 * unsavable).
 */
export function parsePhotoDurationSecondsText(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const seconds = Number(trimmed);
  if (!Number.isFinite(seconds) || seconds <= 0) return null;
  const ms = Math.round(seconds * 1000);
  return ms >= 1 ? ms : null;
}

/** The field's text for a stored default: seconds with one decimal. */
export function formatPhotoDurationSeconds(ms: number): string {
  return (ms / 1000).toFixed(1);
}
