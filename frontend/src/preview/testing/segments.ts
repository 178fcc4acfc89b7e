import type { VideoSegmentInput } from "../../composition";

/** A still-framed visual segment of the composition, for tables of preview cases. */
export const seg = (
  clipId: string,
  start: number,
  end: number,
  extra: Partial<VideoSegmentInput> = {},
): VideoSegmentInput => ({
  clipId,
  assetId: clipId,
  timelineStartMs: start,
  timelineEndMs: end,
  transform: { mode: "static" },
  ...extra,
});
