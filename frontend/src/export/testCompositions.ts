// Small compositions for the export tests.
import type { AudioSegmentInput, CompositionIrInput, VideoSegmentInput } from "../composition/types";
import type { ExportSettings } from "../project/types";

export function videoSegment(i: number, extra: Partial<VideoSegmentInput> = {}): VideoSegmentInput {
  return {
    clipId: `clip-${i}`,
    assetId: `img-${i}`,
    timelineStartMs: i * 1000,
    timelineEndMs: (i + 1) * 1000,
    transform: { mode: "static", static: { scale: 1, panX: 0.5, panY: 0.5 } },
    ...extra,
  };
}

export function audioSegment(clipId: string, extra: Partial<AudioSegmentInput> = {}): AudioSegmentInput {
  return {
    clipId,
    assetId: `asset-${clipId}`,
    timelineStartMs: 0,
    timelineEndMs: 1000,
    sourceStartMs: 0,
    audioParams: { fadeInMs: 0, fadeOutMs: 0 },
    source: "song",
    ...extra,
  };
}

export function composition(
  videoCount: number,
  audio: AudioSegmentInput[] = [audioSegment("song-1")],
): CompositionIrInput {
  return {
    totalDurationMs: Math.max(1000, videoCount * 1000),
    canvas: { width: 1920, height: 1080, fps: 60 },
    videoSegments: Array.from({ length: videoCount }, (_, i) => videoSegment(i)),
    audioSegments: audio,
    masterGain: 1,
  };
}

export function settings(extra: Partial<ExportSettings> = {}): ExportSettings {
  return { presetId: "1080p", outputMode: "muxed", fps: 30, destinationPath: null, ...extra };
}
