import { z } from "zod";
import type { Commands } from "../platform/types";
import { withoutNulls } from "./normalize";
import { commandsOf } from "./probeClient";
import { previewReplySchema, type ExtractPreviewFrameResult } from "./probeSchemas";

export interface PhotoThumbnailItem {
  path: string;
  /** The stored size, when probed: lets the native side decode the photo reduced. */
  width?: number;
  height?: number;
}

const repliesSchema = z.array(previewReplySchema);

/**
 * Small stills of photos, made natively and kept in the preview folder: one
 * reply per item, in order. A reply list of the wrong length (the command
 * failed as a whole) answers every item with an error.
 */
export async function requestPhotoThumbnails(
  items: readonly PhotoThumbnailItem[],
  maxLongEdgePx: number,
  commands?: Commands,
): Promise<ExtractPreviewFrameResult[]> {
  const reply = await commandsOf(commands).invoke<unknown>("extract_photo_thumbnails", {
    items: items.map((i) => ({ path: i.path, width: i.width ?? null, height: i.height ?? null })),
    maxLongEdgePx,
  });
  const results = repliesSchema.parse(withoutNulls(reply));
  if (results.length === items.length) return results;
  return items.map(() => ({
    status: "error",
    data: { code: "ffmpeg_failed", message: "Photo thumbnails failed" },
  }));
}
