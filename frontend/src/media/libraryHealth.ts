// Which library files are gone, and the notices that tell the user about
// empty folders, failed probes and missing files.
import type { MediaAsset, Project } from "../project/types";
import { fileNameOf } from "../utils/paths";
import type { MediaIoClient } from "./mediaIo";
import { at } from "../utils/at";
import { tooLargeReason, wasRefusedByHost } from "../native/reprobe";
import { OUTSIDE_READABLE_FOLDERS_TEXT } from "./hostRefusal";

export type LibraryNoticeKind = "empty_songs" | "empty_images" | "probe_failed" | "missing_media";

export interface LibraryNotice {
  kind: LibraryNoticeKind;
  message: string;
}

export type LibraryNoticeSeverity = "error" | "warning";

export function libraryNoticeSeverity(kind: LibraryNoticeKind): LibraryNoticeSeverity {
  return kind === "probe_failed" || kind === "missing_media" ? "error" : "warning";
}

/** Identifies exactly this list of notices (the media tabs remember a dismissed list by it). */
export function libraryNoticesKey(notices: readonly LibraryNotice[]): string {
  return notices.map((notice) => `${notice.kind}:${notice.message}`).join("|");
}

/**
 * Marks entries whose file is gone "missing", and "missing" ones whose file is back "ready".
 * A path the app may not look at (outside what the user chose) is as good as gone: one
 * such entry must not keep the rest of the project from opening.
 */
export async function refreshAssetPresence(
  library: readonly MediaAsset[],
  io: Pick<MediaIoClient, "fileExists">,
): Promise<MediaAsset[]> {
  const present = await Promise.all(library.map((asset) => io.fileExists(asset.path).catch(() => false)));
  let changed = false;
  const next = library.map((asset, i): MediaAsset => {
    if (present[i] === (asset.status !== "missing")) return asset;
    changed = true;
    return { ...asset, status: present[i] ? "ready" : "missing" };
  });
  // Unchanged: the very same list, so that callers can tell nothing changed.
  return changed ? next : (library as MediaAsset[]);
}

const SHOWN_NAMES = 3;

function listedNames(entries: readonly MediaAsset[]): string {
  const names = entries.slice(0, SHOWN_NAMES).map((entry) => fileNameOf(entry.path));
  return names.join(", ") + (entries.length > SHOWN_NAMES ? ", …" : "");
}

function refusedMessage(entries: readonly MediaAsset[]): string {
  if (entries.length === 1) {
    return `Could not read ${fileNameOf(at(entries, 0).path)}: it is ${OUTSIDE_READABLE_FOLDERS_TEXT}.`;
  }
  return `Could not read ${entries.length} files (${listedNames(entries)}): each is ${OUTSIDE_READABLE_FOLDERS_TEXT}.`;
}

/** The notice of files whose probe failed: a picture too large to open is named with its size, as its refusal says. */
export function probeFailedMessage(entries: readonly MediaAsset[]): string {
  const tooLarge = entries.flatMap((entry) => {
    const reason = tooLargeReason(entry.path);
    return reason === undefined ? [] : [`Could not import ${fileNameOf(entry.path)}: ${reason}`];
  });
  if (tooLarge.length === 0) return refusalMessage(entries);
  const rest = entries.filter((entry) => tooLargeReason(entry.path) === undefined);
  return [...tooLarge, ...(rest.length > 0 ? [refusalMessage(rest)] : [])].join(" ");
}

/**
 * Files the host refused to read are told apart from files the inspector
 * failed on: moving them, or picking them, helps; reinstalling does not.
 */
function refusalMessage(entries: readonly MediaAsset[]): string {
  const refused = entries.filter((entry) => wasRefusedByHost(entry.path));
  if (refused.length === 0) return inspectorFailedMessage(entries);
  const failed = entries.filter((entry) => !wasRefusedByHost(entry.path));
  return failed.length === 0 ? refusedMessage(refused) : `${refusedMessage(refused)} ${inspectorFailedMessage(failed)}`;
}

function inspectorFailedMessage(entries: readonly MediaAsset[]): string {
  if (entries.length === 1) {
    return `Could not probe ${fileNameOf(at(entries, 0).path)}. Verify it is a supported image, video, or audio format.`;
  }
  // The advice to reinstall belongs only to the inspector itself failing to
  // run, which is told apart before any file is judged; here it ran.
  return `Could not probe ${entries.length} files (${listedNames(entries)}). Verify they use supported formats.`;
}

/** Folder entries an import left out because they could not be read, each named with its reason. */
/** The event log's line for one file the probe could not read: the banner names a few, the log every one. */
export function probeFailedEvent(path: string, reason: string): string {
  return `Could not probe ${path}: ${reason.trim() === "" ? "the media inspector gave no reason" : reason}`;
}

/** The event log's line for one entry of a folder that was left out of an import. */
export function skippedFileEvent(path: string, reason: string): string {
  return `Skipped ${path}: ${reason}`;
}

export function skippedEntriesMessage(skipped: readonly { path: string; reason: string }[]): string {
  const named = skipped.map((entry) => `${fileNameOf(entry.path)} (${entry.reason})`).join("; ");
  return skipped.length === 1
    ? `Imported the rest of the folder; left out 1 file that could not be read: ${named}.`
    : `Imported the rest of the folder; left out ${skipped.length} files that could not be read: ${named}.`;
}

export function missingMediaMessage(entries: readonly MediaAsset[]): string {
  if (entries.length === 1) {
    return `Missing media file: ${fileNameOf(at(entries, 0).path)}. Re-link the folder or restore the file before export.`;
  }
  return `${entries.length} media files are missing (${listedNames(entries)}). Restore them before export.`;
}

export const EMPTY_SONGS_MESSAGE =
  "No usable song files were found in the selected folder. Supported formats: .mp4, .mp3, .m4a, .wav.";
export const EMPTY_IMAGES_MESSAGE =
  "No usable image or video files were found in the selected folder. Supported still formats: .jpg, .jpeg, .png. Supported video formats: .webm, .mkv, .ogv, .ogg, .mp4, .mov.";

export function collectLibraryNotices(project: Pick<Project, "mediaRoots" | "library">): LibraryNotice[] {
  const { library, mediaRoots } = project;
  const notices: LibraryNotice[] = [];
  // A folder is empty only when it gave no entry at all: entries that failed
  // or went missing have notices of their own, which an "empty" one would contradict.
  if (mediaRoots.songsDir !== null && !library.some((a) => a.kind === "song")) {
    notices.push({ kind: "empty_songs", message: EMPTY_SONGS_MESSAGE });
  }
  if (mediaRoots.imagesDir !== null && !library.some((a) => a.kind !== "song")) {
    notices.push({ kind: "empty_images", message: EMPTY_IMAGES_MESSAGE });
  }
  const failed = library.filter((a) => a.status === "probe_failed");
  if (failed.length > 0) notices.push({ kind: "probe_failed", message: probeFailedMessage(failed) });
  const missing = library.filter((a) => a.status === "missing");
  if (missing.length > 0) notices.push({ kind: "missing_media", message: missingMediaMessage(missing) });
  return notices;
}
