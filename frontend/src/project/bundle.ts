// The project folder: creating it, its layout, deciding what deleting a
// project removes, and revealing it. The file system is reached through the
// small clients below so that this logic runs against any implementation.
import { errorMessageOf } from "../utils/errors";
import { joinPath, normalizePath } from "../utils/paths";
import { revealPathSafely, type RevealClient } from "../utils/reveal";
import { slugifyProjectName } from "../utils/slug";
import { newProjectDocument, type NewProjectOptions } from "./document";
import { PROJECT_FILE_EXTENSION, serializeProjectFile } from "./file";
import type { Project, ProjectStoreError } from "./types";

export interface ProjectFsClient {
  directoryExists(path: string): Promise<boolean>;
  fileExists(path: string): Promise<boolean>;
  /** Creates the folder with its parents. */
  createDirectory(path: string): Promise<void>;
  /** Removes the folder and everything in it. */
  removeDirectory(path: string): Promise<void>;
}

/** Writes whole-file text. */
export interface ProjectFileWriter {
  writeText(path: string, text: string): Promise<void>;
}

export function ensureProjectFileExtension(path: string): string {
  return path.toLowerCase().endsWith(PROJECT_FILE_EXTENSION) ? path : `${path}${PROJECT_FILE_EXTENSION}`;
}

export interface ProjectCreationPaths {
  slug: string;
  projectDir: string;
  filePath: string;
}

export function projectCreationPaths(location: string, name: string): ProjectCreationPaths {
  const slug = slugifyProjectName(name);
  const projectDir = joinPath(location, slug);
  return { slug, projectDir, filePath: joinPath(projectDir, `${slug}${PROJECT_FILE_EXTENSION}`) };
}

export type CreateProjectResult =
  { ok: true; project: Project; filePath: string } | { ok: false; error: ProjectStoreError };

export async function createProjectOnDisk(
  name: string,
  location: string,
  files: ProjectFileWriter,
  folders: ProjectFsClient,
  options: NewProjectOptions = {},
): Promise<CreateProjectResult> {
  const trimmedName = name.trim();
  if (trimmedName === "") return { ok: false, error: { kind: "io_error", message: "Project name is required." } };
  const trimmedLocation = location.trim();
  if (trimmedLocation === "") {
    return { ok: false, error: { kind: "io_error", message: "Project location is required." } };
  }
  const { projectDir, filePath } = projectCreationPaths(trimmedLocation, trimmedName);

  let createdFolder = false;
  try {
    const folderExists = await folders.directoryExists(projectDir);
    if (folderExists && (await folders.fileExists(filePath))) {
      return {
        ok: false,
        error: {
          kind: "collision",
          message: `A folder already exists at ${projectDir}. Choose a different name or location.`,
        },
      };
    }
    const project = newProjectDocument(trimmedName, options);
    if (!folderExists) {
      await folders.createDirectory(projectDir);
      createdFolder = true;
    }
    await files.writeText(filePath, serializeProjectFile(project, options.clock));
    return { ok: true, project, filePath };
  } catch (error) {
    if (createdFolder) {
      try {
        await folders.removeDirectory(projectDir);
      } catch {
        // The folder is ours and empty but for a half-written file; nothing more to do.
      }
    }
    const message = errorMessageOf(error);
    return {
      ok: false,
      error: { kind: "io_error", message: message === "" ? "Unable to create the project folder." : message },
    };
  }
}

export interface ProjectBundleLayout {
  projectRoot: string;
  visualsDir: string;
  audioDir: string;
}

/** The folder that holds the project file, and its media sub-folders. */
export function projectBundleLayout(projectFilePath: string): ProjectBundleLayout {
  const cut = projectFilePath.lastIndexOf("/");
  const projectRoot = cut <= 0 ? projectFilePath : projectFilePath.slice(0, cut);
  return { projectRoot, visualsDir: joinPath(projectRoot, "visuals"), audioDir: joinPath(projectRoot, "audio") };
}

/**
 * Whether a media file lies in the project's own "visuals" or "audio" folder.
 * Both sides are normalised first ("." and ".." resolved), since a copied file
 * is deleted only when this holds. The comparison is exact: names on this
 * platform are case-sensitive, so "Visuals/" is a folder of the user's, not ours.
 */
export function isInsideProjectMediaFolders(path: string, projectFilePath: string): boolean {
  const { visualsDir, audioDir } = projectBundleLayout(projectFilePath);
  const candidate = normalizePath(path);
  return [visualsDir, audioDir].some((dir) => candidate.startsWith(`${normalizePath(dir)}/`));
}

/** A project file inside a folder of its own name (a folder made by the editor). */
export function isProjectBundleFile(projectFilePath: string): boolean {
  const cut = projectFilePath.lastIndexOf("/");
  const fileName = projectFilePath.slice(cut + 1);
  if (!fileName.endsWith(PROJECT_FILE_EXTENSION)) return false;
  const stem = fileName.slice(0, -PROJECT_FILE_EXTENSION.length);
  const folder = cut < 0 ? "" : projectFilePath.slice(0, cut);
  const folderName = folder.slice(folder.lastIndexOf("/") + 1);
  return folder !== "" && folderName === stem;
}

export type ProjectDeletionTarget = { kind: "bundle" | "file"; path: string };

export function projectDeletionTarget(projectFilePath: string): ProjectDeletionTarget {
  if (isProjectBundleFile(projectFilePath)) {
    return { kind: "bundle", path: projectBundleLayout(projectFilePath).projectRoot };
  }
  return { kind: "file", path: projectFilePath };
}

export function revealProjectFolder(path: string, client: RevealClient) {
  return revealPathSafely(path, client, "Unable to reveal the project in the file manager.");
}

export type UnsavedChangesIntent = "open" | "closeProject" | "quit";

export function unsavedChangesPrompt(intent: UnsavedChangesIntent, projectName: string | null): string {
  const ending = intent === "quit" ? "before quitting?" : "before continuing?";
  return projectName === null ? `Save changes ${ending}` : `Save changes to ${projectName} ${ending}`;
}
