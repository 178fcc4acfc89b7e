import type { Clock, IdGenerator } from "./types";

export const systemClock: Clock = () => new Date();

export const randomId: IdGenerator = () => crypto.randomUUID();

/** ISO 8601 UTC with milliseconds, the form the editor writes. */
export function timestampOf(date: Date): string {
  return date.toISOString();
}
