// The sound of a composition as the preview's audio engine receives it.
import type { AudioSegmentInput } from "../../composition";
import { assetIndexOf, type Library } from "../../timeline/model";

export interface PreviewAudioSegment {
  segmentKey: string;
  clipId: string;
  assetId: string;
  path: string;
  timelineStartMs: number;
  timelineEndMs: number;
  sourceStartMs: number;
  fadeInMs: number;
  fadeOutMs: number;
  gain: number;
  source?: "song" | "video";
  /** The probed length of the whole file, when known. */
  fileDurationMs?: number;
}

export function previewAudioSegments(
  segments: ReadonlyArray<AudioSegmentInput>,
  library: Library,
): PreviewAudioSegment[] {
  const byId = assetIndexOf(library);
  const out: PreviewAudioSegment[] = [];
  for (const s of segments) {
    const asset = byId.get(s.assetId);
    if (!asset) continue;
    if (s.source === "song" && asset.kind !== "song") continue;
    if (s.source === "video" && asset.kind !== "video") continue;
    out.push({
      segmentKey: `${s.clipId}:${s.timelineStartMs}`,
      clipId: s.clipId,
      assetId: s.assetId,
      path: asset.path,
      timelineStartMs: s.timelineStartMs,
      timelineEndMs: s.timelineEndMs,
      sourceStartMs: s.sourceStartMs,
      fadeInMs: s.audioParams.fadeInMs,
      fadeOutMs: s.audioParams.fadeOutMs,
      gain: s.audioParams.gain ?? 1,
      ...(s.source !== undefined ? { source: s.source } : {}),
      ...(asset.probe?.durationMs !== undefined ? { fileDurationMs: asset.probe.durationMs } : {}),
    });
  }
  return out;
}

/** Two lists with the same signature are the same sound. */
export function audioSignature(segments: ReadonlyArray<PreviewAudioSegment>): string {
  return segments
    .map((s) =>
      [
        s.segmentKey,
        s.assetId,
        s.path,
        s.timelineStartMs,
        s.timelineEndMs,
        s.sourceStartMs,
        s.fadeInMs,
        s.fadeOutMs,
        s.gain,
        s.source ?? "",
        s.fileDurationMs ?? "",
      ].join(":"),
    )
    .join("|");
}

export function bufferKey(segment: Pick<PreviewAudioSegment, "assetId" | "path">): string {
  return `${segment.assetId}:${segment.path}`;
}
