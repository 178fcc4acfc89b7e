import type { ExportProgressPayload } from "./requestSchema";

/** The engine's message while it reads the finished file back, the last step of every job. */
export const FINALIZING_MESSAGE = "Finalizing export…";

/**
 * Where the steps of one job run in its bar. The engine's percent places
 * the encoding, the join and the mux within the job; the read-back of the
 * finished file follows them and tells only how much of the file it has
 * read (its output time out of the total). The engine's steps fill the bar
 * up to here, the read-back the rest: a pieces job's encodes 0–76, join
 * 76–90.25, mux 90.25–95; a single encoder run 0–95; the read-back 95–100.
 */
export const READ_BACK_BAND_START = 95;

export function isReadBackProgress(message: Pick<ExportProgressPayload, "phase" | "message">): boolean {
  return message.phase === "encode" && message.message === FINALIZING_MESSAGE;
}

/** A job's own percent as its bar shows it, 0 to 100. */
export function jobBarPercent(message: ExportProgressPayload): number {
  if (isReadBackProgress(message)) {
    const share = message.totalDurationMs > 0 ? Math.min(1, message.outTimeMs / message.totalDurationMs) : 0;
    return READ_BACK_BAND_START + (100 - READ_BACK_BAND_START) * share;
  }
  return (Math.min(100, Math.max(0, message.percent)) * READ_BACK_BAND_START) / 100;
}
