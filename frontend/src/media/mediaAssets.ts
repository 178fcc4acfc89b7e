import { randomId } from "../project/ids";
import type { IdGenerator, MediaAsset, MediaAssetKind } from "../project/types";
import { compareFileNames } from "../utils/paths";
import { kindForTarget, type MediaImportTarget } from "./mediaKinds";
import type { MediaFileStat, MediaIoClient, MediaProgressListener } from "./mediaIo";

/** Path, size and modification time: changes whenever the file is replaced or moved. */
export function assetFingerprint(stat: Pick<MediaFileStat, "path" | "sizeBytes" | "mtimeMs">): string {
  return `${stat.path}|${stat.sizeBytes}|${stat.mtimeMs ?? 0}`;
}

export function createMediaAsset(stat: MediaFileStat, kind: MediaAssetKind, newId: IdGenerator = randomId): MediaAsset {
  return {
    id: newId(),
    kind,
    path: stat.path,
    fingerprint: assetFingerprint(stat),
    status: "ready",
    tags: [],
    storage: "in_place",
  };
}

function classifyFiles(files: readonly MediaFileStat[], target: MediaImportTarget, newId: IdGenerator): MediaAsset[] {
  const sorted = [...files].sort((a, b) => compareFileNames(a.name, b.name));
  const assets: MediaAsset[] = [];
  for (const file of sorted) {
    const kind = kindForTarget(target, file.name);
    if (kind !== null) assets.push(createMediaAsset(file, kind, newId));
  }
  return assets;
}

/** New song entries for the audio files among `files`, by name. */
export function classifySongFiles(files: readonly MediaFileStat[], newId: IdGenerator = randomId): MediaAsset[] {
  return classifyFiles(files, "audio", newId);
}

/** New image and video entries for the visual files among `files`, by name. */
export function classifyVisualFiles(files: readonly MediaFileStat[], newId: IdGenerator = randomId): MediaAsset[] {
  return classifyFiles(files, "visuals", newId);
}

export async function scanSongsFolder(
  io: MediaIoClient,
  folder: string,
  onProgress?: MediaProgressListener,
  newId: IdGenerator = randomId,
): Promise<MediaAsset[]> {
  return classifySongFiles(await io.listTopLevelFiles(folder, onProgress), newId);
}

export async function scanVisualsFolder(
  io: MediaIoClient,
  folder: string,
  onProgress?: MediaProgressListener,
  newId: IdGenerator = randomId,
): Promise<MediaAsset[]> {
  return classifyVisualFiles(await io.listTopLevelFiles(folder, onProgress), newId);
}
