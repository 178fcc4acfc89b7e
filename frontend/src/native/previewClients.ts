import type { Commands } from "../platform/types";
import { withoutNulls } from "./normalize";
import { commandsOf } from "./probeClient";
import { previewReplySchema, type ExtractPreviewFrameResult } from "./probeSchemas";

/** A still of a media file in the temporary folder; errors come back as data. */
export async function requestPreviewFrame(
  path: string,
  seekSec?: number,
  commands?: Commands,
): Promise<ExtractPreviewFrameResult> {
  const args: Record<string, unknown> = { path };
  if (seekSec !== undefined) args.seekSec = seekSec;
  const reply = await commandsOf(commands).invoke<unknown>("extract_preview_frame", args);
  return previewReplySchema.parse(withoutNulls(reply));
}

export type PreviewAudioOutcome = { ok: true; path: string } | { ok: false; message: string };

/** A WAV rendition of a file's sound for the preview to play. */
export async function requestPreviewAudio(path: string, commands?: Commands): Promise<PreviewAudioOutcome> {
  const reply = previewReplySchema.parse(
    withoutNulls(await commandsOf(commands).invoke<unknown>("extract_preview_audio", { path })),
  );
  return reply.status === "ok" ? { ok: true, path: reply.data.path } : { ok: false, message: reply.data.message };
}
