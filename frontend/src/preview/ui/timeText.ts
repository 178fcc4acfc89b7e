/** m:ss, minutes unbounded (65,000 ms → "1:05"). */
export function formatPreviewTime(ms: number): string {
  const s = Math.floor(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}
