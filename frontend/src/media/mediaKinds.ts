// Which files count as songs, photos and videos, by extension.
import type { MediaAssetKind } from "../project/types";

export type MediaImportTarget = "audio" | "visuals";

export const SONG_EXTENSIONS: readonly string[] = [".mp4", ".mp3", ".m4a", ".wav"];
export const IMAGE_EXTENSIONS: readonly string[] = [".jpg", ".jpeg", ".png"];
export const VIDEO_EXTENSIONS: readonly string[] = [".webm", ".mkv", ".ogv", ".ogg", ".mp4", ".mov"];

/** The extensions the file dialogs offer, without their dots. */
export const AUDIO_DIALOG_EXTENSIONS: readonly string[] = SONG_EXTENSIONS.map((ext) => ext.slice(1));
export const VISUAL_DIALOG_EXTENSIONS: readonly string[] = [...IMAGE_EXTENSIONS, ...VIDEO_EXTENSIONS].map((ext) =>
  ext.slice(1),
);

export function dialogExtensionsFor(target: MediaImportTarget): string[] {
  return [...(target === "audio" ? AUDIO_DIALOG_EXTENSIONS : VISUAL_DIALOG_EXTENSIONS)];
}

/** From the name's last "." to its end, lower-cased; null when the name has no ".". */
export function fileExtensionOf(name: string): string | null {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? null : name.slice(dot).toLowerCase();
}

/** "song" for a file the audio track takes, else null. */
export function songKindOf(name: string): "song" | null {
  const ext = fileExtensionOf(name);
  return ext !== null && SONG_EXTENSIONS.includes(ext) ? "song" : null;
}

/** "image" or "video" for a file the visual track takes (pictures first), else null. */
export function visualKindOf(name: string): "image" | "video" | null {
  const ext = fileExtensionOf(name);
  if (ext === null) return null;
  if (IMAGE_EXTENSIONS.includes(ext)) return "image";
  if (VIDEO_EXTENSIONS.includes(ext)) return "video";
  return null;
}

export function kindForTarget(target: MediaImportTarget, name: string): MediaAssetKind | null {
  return target === "audio" ? songKindOf(name) : visualKindOf(name);
}
