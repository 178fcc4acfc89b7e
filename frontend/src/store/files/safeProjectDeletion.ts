// Deleting a project from disk removes only what the editor made for it: the
// project file, the media it copied into its own "visuals" and "audio"
// folders, and those folders (and the project folder) once nothing else is
// left in them. A folder the user already had, or reused for the project,
// keeps everything that was not ours.
import { errorMessageOf } from "../../utils";
import {
  parseProjectFile,
  projectBundleLayout,
  projectDeletionTarget,
  isInsideProjectMediaFolders,
} from "../../project";

export interface DeletionFs {
  exists(path: string): Promise<boolean>;
  readTextFile(path: string): Promise<string>;
  readDir(path: string): Promise<{ name: string }[]>;
  remove(path: string): Promise<void>;
}

export type DeletionResult = { ok: true } | { ok: false; message: string };

const FALLBACK = "Unable to delete the project from disk.";

async function removeFolderIfEmpty(fs: DeletionFs, folder: string): Promise<void> {
  if (!(await fs.exists(folder))) return;
  const entries = await fs.readDir(folder);
  if (entries.length === 0) await fs.remove(folder);
}

/** Paths of the media files the project copied into its own folders. */
async function copiedMediaPaths(fs: DeletionFs, projectFilePath: string): Promise<string[]> {
  let text: string;
  try {
    text = await fs.readTextFile(projectFilePath);
  } catch {
    return [];
  }
  const parsed = parseProjectFile(text);
  if (!parsed.ok) return [];
  const paths = new Set<string>();
  for (const asset of parsed.project.library) {
    if (asset.storage === "project_copy" && isInsideProjectMediaFolders(asset.path, projectFilePath)) {
      paths.add(asset.path);
    }
  }
  return [...paths];
}

export async function deleteProjectSafely(fs: DeletionFs, projectFilePath: string): Promise<DeletionResult> {
  try {
    const media = await copiedMediaPaths(fs, projectFilePath);
    for (const path of media) {
      if (await fs.exists(path)) await fs.remove(path);
    }
    if (await fs.exists(projectFilePath)) await fs.remove(projectFilePath);
    const layout = projectBundleLayout(projectFilePath);
    await removeFolderIfEmpty(fs, layout.visualsDir);
    await removeFolderIfEmpty(fs, layout.audioDir);
    if (projectDeletionTarget(projectFilePath).kind === "bundle") {
      await removeFolderIfEmpty(fs, layout.projectRoot);
    }
    return { ok: true };
  } catch (error) {
    const message = errorMessageOf(error);
    return { ok: false, message: message.trim() === "" ? FALLBACK : message };
  }
}
