// What the project store asks of the world outside it: files, dialogs, the
// native probe, the settings file, toasts and the window. The provider fills
// it from the platform; tests fill it the same way over the in-memory fake.
import type { MediaAsset, Project, ProjectStoreError } from "../project/types";
import type { AppSettingsStore } from "../settings";
import type { MediaFileStat } from "../media";
import type { ProbeProgressPayload } from "../native";

export type CreateProjectResult =
  { ok: true; project: Project; filePath: string } | { ok: false; error: ProjectStoreError };
export type OutcomeWithMessage = { ok: true } | { ok: false; message: string };

export interface ToastRequest {
  kind: "info" | "warning" | "error";
  message: string;
}

export interface ProjectStoreDeps {
  readText(path: string): Promise<string>;
  writeText(path: string, text: string): Promise<void>;
  pickOpenPath(): Promise<string | null>;
  pickSavePath(defaultName: string): Promise<string | null>;
  createProjectOnDisk(name: string, location: string): Promise<CreateProjectResult>;
  deleteProject(projectFilePath: string): Promise<OutcomeWithMessage>;
  revealProject(path: string): Promise<OutcomeWithMessage>;
  removeFile(path: string): Promise<void>;
  destroyWindow(): Promise<void>;

  /** The recent projects live here; recordings of one store are serialised by the settings module. */
  settingsStore: AppSettingsStore;

  pickFolder(): Promise<string | null>;
  pickFiles(extensions: string[]): Promise<string[] | null>;
  listTopLevelFiles(
    folder: string,
    onProgress: (done: number, kept: number, path: string) => void,
    onSkipped?: (path: string, reason: string) => void,
  ): Promise<MediaFileStat[]>;
  statPath(path: string): Promise<MediaFileStat>;
  fileExists(path: string): Promise<boolean>;
  copyFilesIntoFolder(
    sources: string[],
    destination: string,
    onProgress: (done: number, total: number, path: string) => void,
  ): Promise<string[]>;
  reprobeLibrary(
    library: MediaAsset[],
    forcedPaths: ReadonlySet<string>,
    onProgress: (payload: ProbeProgressPayload) => void,
    onFailed?: (path: string, reason: string) => void,
  ): Promise<MediaAsset[]>;

  pushToast(toast: ToastRequest): void;
  /** Writes to the event log only, for details no banner or toast has room for. */
  logEvent(event: ToastRequest): void;
  clearThumbnailCaches(): void;
}
