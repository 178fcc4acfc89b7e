// Download progress of an update as the progress dialog shows it.

import type { DownloadEvent } from "../platform";

export interface DownloadProgress {
  downloadedBytes: number;
  /** Bytes, or null when the server gave no length. */
  contentLength: number | null;
}

export const NO_PROGRESS_YET: DownloadProgress = { downloadedBytes: 0, contentLength: null };

/** The progress after one download event. */
export function advanceProgress(progress: DownloadProgress, event: DownloadEvent): DownloadProgress {
  switch (event.event) {
    case "Started":
      return { downloadedBytes: 0, contentLength: event.data.contentLength ?? progress.contentLength };
    case "Progress":
      return { ...progress, downloadedBytes: progress.downloadedBytes + event.data.chunkLength };
    case "Finished":
      return progress;
  }
}

/** Whole percent downloaded, or null when the share cannot be known (the bar then pulses). */
export function downloadPercent(progress: DownloadProgress): number | null {
  const { downloadedBytes, contentLength } = progress;
  if (contentLength === null || !(contentLength > 0)) return null;
  const share = Math.min(1, Math.max(0, downloadedBytes / contentLength));
  return Math.round(share * 100);
}
