// Names of the files an export writes, next to the chosen path.
import { slugifyProjectName } from "../utils/slug";

export type ExportFileExtension = "mp4" | "wav";

/**
 * "/" for any path that holds one (on Linux and macOS "\" is an ordinary
 * character of a name); a path written only with backslashes keeps them.
 */
function separatorOf(path: string): string {
  return path.includes("\\") && !path.includes("/") ? "\\" : "/";
}

/**
 * The text before the last separator; empty when there is none. A path whose
 * only separator leads it lies in the root, whose name is the separator.
 */
export function exportParentFolder(path: string): string {
  const cut = path.lastIndexOf(separatorOf(path));
  if (cut < 0) return "";
  return cut === 0 ? path.slice(0, 1) : path.slice(0, cut);
}

export function exportBaseName(path: string): string {
  return path.slice(path.lastIndexOf(separatorOf(path)) + 1);
}

/** The base name without its last extension; a name whose only dot leads it is its own stem. */
export function exportStem(path: string): string {
  const base = exportBaseName(path);
  const dot = base.lastIndexOf(".");
  return dot <= 0 ? base : base.slice(0, dot);
}

function trimTrailingSeparators(folder: string): string {
  const separator = separatorOf(folder);
  let end = folder.length;
  while (end > 0 && folder[end - 1] === separator) end--;
  return folder.slice(0, end);
}

/** Folder and name with the folder's separator; the root stays the root, no folder gives the bare name. */
export function joinExportPath(folder: string, name: string): string {
  if (folder === "") return name;
  return `${trimTrailingSeparators(folder)}${separatorOf(folder)}${name}`;
}

export interface DefaultExportPathInput {
  projectName: string;
  extension: ExportFileExtension;
  lastExportPath: string | null;
  projectFilePath: string | null;
}

/** Where the save dialog starts: the last export's folder, else the project's, named after the project. */
export function defaultExportPath({
  projectName,
  extension,
  lastExportPath,
  projectFilePath,
}: DefaultExportPathInput): string {
  const fileName = `${slugifyProjectName(projectName)}.${extension}`;
  let folder = "";
  if (lastExportPath !== null && lastExportPath.trim() !== "") {
    folder = /\.(mp4|wav)$/i.test(lastExportPath)
      ? exportParentFolder(lastExportPath)
      : trimTrailingSeparators(lastExportPath);
  }
  if (folder === "" && projectFilePath !== null) folder = exportParentFolder(projectFilePath);
  return folder === "" ? fileName : joinExportPath(folder, fileName);
}

export function mixdownOutputPath(primaryPath: string): string {
  return joinExportPath(exportParentFolder(primaryPath), `${exportStem(primaryPath)}-mixdown.wav`);
}

export function stemOutputPath(primaryPath: string, segment: { clipId: string }): string {
  const safeId = segment.clipId.replace(/[^A-Za-z0-9_-]+/g, "_");
  return joinExportPath(exportParentFolder(primaryPath), `${exportStem(primaryPath)}-stem-${safeId}.wav`);
}
