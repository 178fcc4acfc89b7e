// Formatters and parsers of the editor's numeric fields.

/** Nearest whole number, halves upward (also for negative values). */
function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

/** Minutes (not limited to 59) and two-digit seconds: 65 000 ms → "1:05". */
export function formatClockMs(ms: number): string {
  const totalSeconds = Math.trunc(ms / 1000);
  const minutes = Math.trunc(totalSeconds / 60);
  const seconds = Math.abs(totalSeconds % 60);
  const sign = totalSeconds < 0 && minutes === 0 ? "-" : "";
  return `${sign}${minutes}:${String(seconds).padStart(2, "0")}`;
}

export function formatRoundedMs(ms: number): string {
  return String(roundHalfUp(ms));
}

export function formatSeconds1(ms: number): string {
  return (ms / 1000).toFixed(1);
}

/** Whole milliseconds ≥ 0 from a field's text, or null when the text is not one. */
export function parseMsInput(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const value = Number(trimmed);
  if (!Number.isFinite(value) || value < 0) return null;
  return roundHalfUp(value);
}

/** Seconds above 0 from a field's text as whole milliseconds, or null. */
export function parseSecondsInputMs(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const value = Number(trimmed);
  if (!Number.isFinite(value) || value <= 0) return null;
  return roundHalfUp(value * 1000);
}
