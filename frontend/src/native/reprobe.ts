import type { MediaAsset } from "../project/types";
import type { ProbeClient } from "./probeClient";
import type { ProbeProgressPayload, ProbeResult } from "./probeSchemas";
import { at } from "../utils/at";

export const INSPECTOR_UNAVAILABLE_TEXT =
  "The bundled media inspector is unavailable. Try reinstalling the app or set SLIDESHOW_FFPROBE_PATH.";

/** The media inspector cannot start: an import stops before anything is probed. */
export class MediaInspectorUnavailableError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "MediaInspectorUnavailableError";
  }
}

// The paths whose last probe the host refused, so that the library's notice
// can say why instead of blaming the files or the inspector. Kept here, where
// every probe result is applied; the project file records only the status.
const refusedPaths = new Set<string>();

// The refusals of pictures too large to open, by path: their message, in the
// user's words, is what the library's notice says of them.
const tooLargeReasons = new Map<string, string>();

/** Whether the last probe of `path` was refused by the host ("not_allowed"). */
export function wasRefusedByHost(path: string): boolean {
  return refusedPaths.has(path);
}

/** Why the last probe of `path` refused a picture too large to open ("too_large"), if it did. */
export function tooLargeReason(path: string): string | undefined {
  return tooLargeReasons.get(path);
}

export function applyProbeResult(asset: MediaAsset, result: ProbeResult): MediaAsset {
  if (result.status === "error" && result.data.code === "not_allowed") refusedPaths.add(asset.path);
  else refusedPaths.delete(asset.path);
  if (result.status === "error" && result.data.code === "too_large")
    tooLargeReasons.set(asset.path, result.data.message);
  else tooLargeReasons.delete(asset.path);
  if (result.status === "ok") return { ...asset, probe: result.data, status: "ready" };
  const { probe: _dropped, ...rest } = asset;
  return { ...rest, status: "probe_failed" };
}

function needsProbe(asset: MediaAsset, forcedPaths: ReadonlySet<string>): boolean {
  return forcedPaths.has(asset.path) || asset.probe === undefined || asset.status === "probe_failed";
}

/**
 * Probes, in one batch, every entry whose path is forced, that has no probe,
 * or whose probe failed, and returns the library with the results applied.
 * Sends nothing when no entry needs a probe.
 */
export async function reprobeLibrary(
  library: readonly MediaAsset[],
  forcedPaths: Iterable<string>,
  client: ProbeClient,
  onProgress?: (message: ProbeProgressPayload) => void,
  onFailed?: (path: string, reason: string) => void,
): Promise<MediaAsset[]> {
  const forced = new Set(forcedPaths);
  const selected: number[] = [];
  library.forEach((asset, index) => {
    if (needsProbe(asset, forced)) selected.push(index);
  });
  // Nothing to probe: the very same list, so that callers can tell nothing changed.
  if (selected.length === 0) return library as MediaAsset[];

  const verify = await client.verifyMediaInspector();
  if (verify.status === "error" && verify.data.code === "inspector_unavailable") {
    const message = verify.data.message.trim() === "" ? INSPECTOR_UNAVAILABLE_TEXT : verify.data.message;
    throw new MediaInspectorUnavailableError(message);
  }

  const items = selected.map((index) => {
    const { path, kind } = at(library, index);
    return { path, kind };
  });
  const results = await client.probeMediaBatch(items, onProgress);

  const next = [...library];
  selected.forEach((libraryIndex, i) => {
    const result = results[i];
    if (result === undefined) return;
    next[libraryIndex] = applyProbeResult(at(library, libraryIndex), result);
    if (result.status === "error") onFailed?.(at(library, libraryIndex).path, result.data.message);
  });
  return next;
}
