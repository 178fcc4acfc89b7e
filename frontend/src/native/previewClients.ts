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

/** One stretch of a file's sound: from `startSec` for `durationSec`, in stereo at `sampleRate`. */
export interface PreviewAudioWindow {
  startSec: number;
  durationSec: number;
  sampleRate: number;
}

/** A WAV rendition of a file's sound for the preview to play: all of it, or one window of it. */
export async function requestPreviewAudio(
  path: string,
  commands?: Commands,
  window?: PreviewAudioWindow,
): Promise<PreviewAudioOutcome> {
  const args: Record<string, unknown> = { path };
  if (window) Object.assign(args, window);
  const reply = previewReplySchema.parse(
    withoutNulls(await commandsOf(commands).invoke<unknown>("extract_preview_audio", args)),
  );
  return reply.status === "ok" ? { ok: true, path: reply.data.path } : { ok: false, message: reply.data.message };
}
