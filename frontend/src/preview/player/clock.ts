// How the preview's playhead moves from one animation frame to the next.
export const AUDIO_SNAP_MS = 80;
export const AUDIO_FOLLOW_MIN_MS = 5;
export const AUDIO_FOLLOW_SHARE = 0.15;
export const PUBLISH_INTERVAL_MS = 50;

/**
 * The frame's own time, pulled towards the sound's clock: small gaps are
 * closed gently so the picture does not stutter, jumps are taken at once.
 */
export function advancePlayhead(currentMs: number, frameDeltaMs: number, audioExpectedMs: number | undefined): number {
  const candidate = currentMs + frameDeltaMs;
  if (audioExpectedMs === undefined) return candidate;
  const diff = audioExpectedMs - candidate;
  const gap = Math.abs(diff);
  if (gap >= AUDIO_SNAP_MS) return audioExpectedMs;
  if (gap >= AUDIO_FOLLOW_MIN_MS) return candidate + AUDIO_FOLLOW_SHARE * diff;
  return candidate;
}

export function shouldPublish(
  nowMs: number,
  lastPublishedMs: number | undefined,
  interval = PUBLISH_INTERVAL_MS,
): boolean {
  return lastPublishedMs === undefined || nowMs - lastPublishedMs >= interval;
}
