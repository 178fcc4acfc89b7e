import type { CompositionIrInput } from "../composition/types";
import type { MediaAsset } from "../project/types";
import { fileNameOf } from "../utils/paths";
import type { ExportAssetInput } from "./requestSchema";
import { at } from "../utils/at";

/** The library entries the composition uses, in library order, with their probed sizes. */
export function buildExportAssets(
  project: { library: readonly MediaAsset[] },
  composition: CompositionIrInput,
): ExportAssetInput[] {
  const used = new Set<string>([
    ...composition.videoSegments.map((segment) => segment.assetId),
    ...composition.audioSegments.map((segment) => segment.assetId),
  ]);
  return project.library
    .filter((asset) => used.has(asset.id))
    .map((asset) => {
      const input: ExportAssetInput = { assetId: asset.id, path: asset.path, kind: asset.kind };
      const probe = asset.probe;
      if (probe?.width !== undefined) input.width = probe.width;
      if (probe?.height !== undefined) input.height = probe.height;
      if (probe?.durationMs !== undefined) input.durationMs = probe.durationMs;
      if (probe?.rotation !== undefined) input.rotation = probe.rotation;
      if (asset.kind === "image" && probe?.orientation !== undefined) input.orientation = probe.orientation;
      return input;
    });
}

function distinct(ids: string[]): string[] {
  return [...new Set(ids)];
}

/** Ids the segments use that the asset list lacks: the video track's first, then the audio track's. */
export function findUnlistedAssetIds(composition: CompositionIrInput, assets: readonly ExportAssetInput[]): string[] {
  const listed = new Set(assets.map((asset) => asset.assetId));
  const video = distinct(composition.videoSegments.map((segment) => segment.assetId));
  const audio = distinct(composition.audioSegments.map((segment) => segment.assetId));
  return [...video, ...audio].filter((id) => !listed.has(id));
}

export function unlistedAssetIdsMessage(ids: readonly string[]): string {
  return ids.length === 0 ? "" : `Missing probed media for asset ids: ${ids.join(", ")}`;
}

/** The paths that do not exist, checked one after another in list order. */
export async function findMissingExportFiles(
  assets: readonly ExportAssetInput[],
  fileExists: (path: string) => Promise<boolean>,
): Promise<string[]> {
  const missing: string[] = [];
  for (const asset of assets) {
    if (!(await fileExists(asset.path))) missing.push(asset.path);
  }
  return missing;
}

export function missingExportFilesMessage(paths: readonly string[]): string {
  if (paths.length === 0) return "";
  if (paths.length === 1) {
    return `Export blocked: media file not found (${fileNameOf(at(paths, 0))}). Restore the file or re-import the folder.`;
  }
  const names = paths.slice(0, 3).map(fileNameOf).join(", ") + (paths.length > 3 ? ", …" : "");
  return `Export blocked: ${paths.length} media files are missing (${names}). Restore them before exporting.`;
}
