// The project's file on disk: creating, opening, saving (by hand and by the
// autosaver) and the recent-projects list. A save or an open reads the newest
// state when it finishes and never overwrites edits made meanwhile.
import type { MediaAsset, Project, ProjectStoreError } from "../../project/types";
import { parseProjectFile, serializeProjectFile } from "../../project";
import { errorMessageOf, slugifyProjectName } from "../../utils";
import { forgetRecentProject, recordRecentProject } from "../../settings";
import { probeFailedEvent, refreshAssetPresence } from "../../media";
import type { ProjectStoreDeps } from "../deps";
import { ioError, type StoreCell } from "../storeState";
import { IDLE_MEDIA_IMPORT, type ProjectStoreSnapshot } from "../types";
import { Autosaver } from "./autosaver";
import { anyFramingChanged, picturePathsToReprobe } from "./pictureReprobe";
import { overlayProbeResults } from "../document/projectEdits";
import { importProgress } from "../import/importProgress";

type LoadResult = { ok: true; project: Project } | { ok: false; error: ProjectStoreError };

/** How a create request ended: `null` when another one was still running. */
export type CreateOutcome = { ok: true } | { ok: false; message: string } | null;

export type ProjectFilesWorld = Pick<
  ProjectStoreDeps,
  | "readText"
  | "writeText"
  | "pickOpenPath"
  | "pickSavePath"
  | "createProjectOnDisk"
  | "deleteProject"
  | "revealProject"
  | "settingsStore"
  | "fileExists"
  | "pushToast"
  | "logEvent"
  | "reprobeLibrary"
>;

function failureText(error: unknown, fallback: string): string {
  return error instanceof Error ? error.message : fallback;
}

export class ProjectFiles {
  private readonly autosaver: Autosaver;
  private savesRunning = 0;
  private creating = false;

  constructor(
    private readonly cell: StoreCell,
    private readonly world: ProjectFilesWorld,
    /** The document's history does not survive a change of project. */
    private readonly resetHistory: () => void,
  ) {
    this.autosaver = new Autosaver(
      (snapshot) => this.autosave(snapshot),
      () => this.savesRunning > 0,
    );
  }

  /** Loads the recent projects. */
  async start(): Promise<void> {
    try {
      const settings = await this.world.settingsStore.loadSettings();
      this.cell.update({ recentProjects: settings.recentProjects });
    } catch (error) {
      this.cell.setError(ioError(errorMessageOf(error)));
    }
  }

  scheduleAutosave(snapshot: ProjectStoreSnapshot): void {
    this.autosaver.schedule(snapshot);
  }

  stopAutosave = (): void => {
    this.autosaver.stop();
  };

  /** Runs an operation that touches files or the native side; a throw becomes `lastError`. */
  async captured(operation: () => Promise<void>): Promise<void> {
    try {
      await operation();
    } catch (error) {
      this.cell.setError(ioError(errorMessageOf(error)));
    }
  }

  // ---- recent projects --------------------------------------------------

  async recordRecentProject(): Promise<void> {
    const { project, filePath } = this.cell.snapshot;
    if (!project || filePath === null) return;
    try {
      const next = await recordRecentProject(this.world.settingsStore, { filePath, name: project.name });
      this.cell.update({ recentProjects: next.recentProjects });
    } catch (error) {
      this.cell.setError(ioError(errorMessageOf(error)));
    }
  }

  private async forgetRecentProject(path: string): Promise<void> {
    try {
      const next = await forgetRecentProject(this.world.settingsStore, path);
      this.cell.update({ recentProjects: next.recentProjects });
    } catch (error) {
      this.cell.setError(ioError(errorMessageOf(error)));
    }
  }

  removeRecentProjectEntry = (path: string): Promise<void> => this.forgetRecentProject(path);

  deleteProjectFromDisk = async (path: string): Promise<boolean> => {
    const result = await this.world.deleteProject(path);
    if (!result.ok) {
      this.world.pushToast({ kind: "error", message: `Delete failed: ${result.message}` });
      return false;
    }
    await this.forgetRecentProject(path);
    this.world.pushToast({ kind: "info", message: "Project deleted from disk." });
    return true;
  };

  revealProjectOnDisk = async (path: string): Promise<boolean> => {
    const result = await this.world.revealProject(path);
    if (!result.ok) {
      this.world.pushToast({ kind: "error", message: `Reveal failed: ${result.message}` });
      return false;
    }
    return true;
  };

  // ---- creating -------------------------------------------------------------

  /** Makes the project's folder and file and opens it; `opened` runs the moment it is the open project. */
  createProject = async (name: string, location: string, opened: () => void = () => {}): Promise<CreateOutcome> => {
    if (this.creating) return null;
    this.creating = true;
    try {
      const result = await this.world.createProjectOnDisk(name, location);
      if (!result.ok) return { ok: false, message: result.error.message };
      this.openDocument(result.project, result.filePath);
      opened();
      this.resetHistory();
      await this.recordRecentProject();
      return { ok: true };
    } catch (error) {
      return { ok: false, message: errorMessageOf(error) };
    } finally {
      this.creating = false;
    }
  };

  // ---- opening ------------------------------------------------------------

  async loadProjectFile(path: string): Promise<LoadResult> {
    let text: string;
    try {
      text = await this.world.readText(path);
    } catch (error) {
      return { ok: false, error: ioError(failureText(error, "Unable to read the project file.")) };
    }
    const parsed = parseProjectFile(text);
    if (!parsed.ok) return parsed;
    const library = await refreshAssetPresence(parsed.project.library, { fileExists: this.world.fileExists });
    return { ok: true, project: library === parsed.project.library ? parsed.project : { ...parsed.project, library } };
  }

  private openDocument(project: Project, filePath: string): void {
    this.cell.setSnapshot({ project, filePath, isDirty: false, lastError: null, mediaImport: IDLE_MEDIA_IMPORT });
  }

  /** Asks for a project file and opens it; a cancelled question leaves the open project. */
  pickAndOpen = (): Promise<void> =>
    this.captured(async () => {
      const path = await this.world.pickOpenPath();
      if (path === null) {
        await this.recordRecentProject();
        return;
      }
      await this.openPath(path, false);
    });

  /** Opens the project at `path`; one from the recent list that cannot be read is forgotten. */
  openPath = async (path: string, fromRecent: boolean): Promise<void> => {
    const before = this.cell.snapshot;
    let result: LoadResult;
    try {
      result = await this.loadProjectFile(path);
    } catch (error) {
      result = { ok: false, error: ioError(errorMessageOf(error)) };
    }
    if (result.ok) {
      this.openDocument(result.project, path);
      if (result.project !== before.project || path !== before.filePath) this.resetHistory();
      await this.recordRecentProject();
      await this.reprobeOlderPictures(result.project, path);
    } else {
      this.cell.setError(result.error);
      if (fromRecent) await this.forgetRecentProject(path);
      else await this.recordRecentProject();
    }
  };

  /**
   * Probes again, in one batch with the import's progress, the pictures
   * whose stored probe predates their orientation. The project counts as
   * changed only when a picture's framing did.
   */
  private async reprobeOlderPictures(opened: Project, path: string): Promise<void> {
    const forced = picturePathsToReprobe(opened.library);
    if (forced.size === 0) return;
    const stillOpen = () => this.cell.snapshot.project?.id === opened.id && this.cell.snapshot.filePath === path;
    const announce = (done: number, current: string | null) => {
      if (!stillOpen()) return;
      this.cell.patchSnapshot({
        mediaImport: importProgress("visuals", {
          phase: "probing",
          before: 0,
          done,
          total: forced.size,
          path: current,
        }),
      });
    };
    announce(0, null);
    let probed: MediaAsset[];
    try {
      probed = await this.world.reprobeLibrary(
        opened.library,
        forced,
        (payload) => announce(payload.index + 1, payload.path),
        (path, reason) => this.world.logEvent({ kind: "error", message: probeFailedEvent(path, reason) }),
      );
    } catch (error) {
      if (stillOpen())
        this.cell.patchSnapshot({ mediaImport: IDLE_MEDIA_IMPORT, lastError: ioError(errorMessageOf(error)) });
      return;
    }
    const live = this.cell.snapshot;
    if (!live.project || !stillOpen()) return;
    const library = overlayProbeResults(live.project.library, opened.library, probed);
    // The new probes are no edit of the user's: not an undo step.
    this.cell.patchSnapshot({
      project: { ...live.project, library },
      isDirty: live.isDirty || anyFramingChanged(live.project.library, library),
      mediaImport: IDLE_MEDIA_IMPORT,
    });
  }

  // ---- saving ---------------------------------------------------------------

  /** Saves the project of `from` to `path`; true when it ended without error. */
  private async saveProjectTo(path: string, from: ProjectStoreSnapshot): Promise<boolean> {
    const project = from.project;
    if (!project) return true;
    this.savesRunning += 1;
    try {
      let text: string;
      try {
        text = serializeProjectFile(project);
      } catch (error) {
        this.applySaveFailure(from, ioError(errorMessageOf(error)));
        return false;
      }
      try {
        await this.world.writeText(path, text);
      } catch (error) {
        this.applySaveFailure(from, ioError(failureText(error, "Unable to save the project file.")));
        return false;
      }
      const parsed = parseProjectFile(text);
      if (!parsed.ok) {
        this.applySaveFailure(from, parsed.error);
        return false;
      }
      this.applySaveSuccess(from, path, parsed.project);
      return true;
    } finally {
      this.savesRunning -= 1;
    }
  }

  /** Whether `now` still shows the project, at the path, that a save started from. */
  private static sameDocument(now: ProjectStoreSnapshot, from: ProjectStoreSnapshot): boolean {
    return !!now.project && !!from.project && now.project.id === from.project.id && now.filePath === from.filePath;
  }

  /**
   * The written project becomes the live one only when nothing changed while
   * it was written; later edits stay, with the project still dirty, and a
   * project opened meanwhile is left alone.
   */
  private applySaveSuccess(from: ProjectStoreSnapshot, path: string, saved: Project): void {
    const now = this.cell.snapshot;
    if (!ProjectFiles.sameDocument(now, from)) return;
    if (now.project === from.project) {
      this.cell.setSnapshot({ ...now, project: saved, filePath: path, isDirty: false, lastError: null });
    } else {
      this.cell.setSnapshot({ ...now, filePath: path, lastError: null });
    }
  }

  private applySaveFailure(from: ProjectStoreSnapshot, error: ProjectStoreError): void {
    if (ProjectFiles.sameDocument(this.cell.snapshot, from)) this.cell.setError(error);
  }

  saveProject = async (): Promise<void> => {
    const { project, filePath } = this.cell.snapshot;
    if (!project) return;
    if (filePath === null) return this.saveProjectAs();
    await this.captured(async () => {
      await this.saveProjectTo(filePath, this.cell.snapshot);
      await this.recordRecentProject();
    });
  };

  saveProjectAs = async (): Promise<void> => {
    const project = this.cell.snapshot.project;
    if (!project) return;
    await this.captured(async () => {
      const path = await this.world.pickSavePath(slugifyProjectName(project.name));
      if (path === null) return;
      await this.saveProjectTo(path, this.cell.snapshot);
      await this.recordRecentProject();
    });
  };

  private async autosave(snapshot: ProjectStoreSnapshot): Promise<void> {
    if (snapshot.filePath === null) return;
    try {
      const ok = await this.saveProjectTo(snapshot.filePath, snapshot);
      if (ok && this.cell.snapshot.project?.id === snapshot.project?.id) await this.recordRecentProject();
    } catch (error) {
      this.applySaveFailure(snapshot, ioError(errorMessageOf(error)));
    }
  }
}
