// Picture probes saved before the probe read a photo's orientation: such a
// project is probed again when it opens, so that its photos show upright
// without a new import.
import { sourceDimensions, storedTurn } from "../../framing";
import type { MediaAsset } from "../../project/types";

/** A ready picture whose stored probe has no orientation yet. */
export function predatesOrientation(asset: MediaAsset): boolean {
  return (
    asset.kind === "image" &&
    asset.status === "ready" &&
    asset.probe !== undefined &&
    asset.probe.orientation === undefined
  );
}

export function picturePathsToReprobe(library: readonly MediaAsset[]): Set<string> {
  return new Set(library.filter(predatesOrientation).map((asset) => asset.path));
}

/** Whether a new probe frames the picture otherwise: a turn or a size of its own. */
export function framingChanged(before: MediaAsset, after: MediaAsset): boolean {
  if (storedTurn(before) !== storedTurn(after)) return true;
  const a = sourceDimensions(before);
  const b = sourceDimensions(after);
  return a.width !== b.width || a.height !== b.height;
}

export function anyFramingChanged(before: readonly MediaAsset[], after: readonly MediaAsset[]): boolean {
  const byId = new Map(before.map((asset) => [asset.id, asset]));
  return after.some((asset) => {
    const old = byId.get(asset.id);
    return old !== undefined && old !== asset && framingChanged(old, asset);
  });
}
