// The one owner of the open project. Every change of the document goes
// through `commitProject`; asynchronous operations (saves, imports, opens)
// read the newest state when they finish and never overwrite later edits.
import type {
  ClipRemovalSettings,
  ExportSettings,
  MediaAsset,
  PreviewSettings,
  Project,
  ProjectStoreError,
  TimelineSettings,
} from "../project/types";
import { parseProjectFile, serializeProjectFile, projectBundleLayout, isInsideProjectMediaFolders } from "../project";
import { at, deepEqual, errorMessageOf, slugifyProjectName } from "../utils";
import type { TimelineOp, TimelineOpResult } from "../timeline/ops/types";
import {
  applyTimelineOpChecked,
  appendImportedClips,
  relayoutTimeline,
  resetClipDurations,
  emptyTimelineHistory,
  pushTimelineHistory,
  pushMasterVolumeHistory,
  undoTimelineHistory,
  redoTimelineHistory,
  type TimelineHistory,
} from "../timeline";
import { forgetRecentProject, recordRecentProject, type RecentProject } from "../settings";
import {
  addScannedSongs,
  addScannedVisuals,
  classifySongFiles,
  classifyVisualFiles,
  createMediaAsset,
  refreshAssetPresence,
  dialogExtensionsFor,
  type MediaFileStat,
} from "../media";
import { MediaInspectorUnavailableError } from "../native";
import type { ExportExecutionState } from "../export";
import { Autosaver } from "./autosaver";
import type { ProjectStoreDeps } from "./deps";
import {
  findClipAssetId,
  normalizeTags,
  overlayProbeResults,
  pruneUnreferencedAssets,
  sameTags,
  tagTooLongReason,
} from "./projectEdits";
import {
  EMPTY_SNAPSHOT,
  IDLE_MEDIA_IMPORT,
  type ImportMediaRequest,
  type MediaImportState,
  type MediaImportTarget,
  type ProjectStoreSnapshot,
  type TagUpdateResult,
  type UnsavedChangesIntent,
} from "./types";

export const SAVE_BEFORE_COPY_MESSAGE = "Save the project before copying media into the project folder.";
export const NO_PROJECT_REASON = "No project loaded";
export const CLIP_NOT_FOUND_REASON = "Clip not found";
export const UNDO_SCOPE_TOOLTIP =
  "Undoes timeline edits (reorder, trim, split, …). Does not undo tag changes or media-tab removal.";

export type HistoryResetReason = "tags" | "tab-remove" | "relayout";

const HISTORY_RESET_TOASTS: Record<HistoryResetReason, string> = {
  tags: "Undo history was cleared because tag changes cannot be undone.",
  "tab-remove": "Undo history was cleared because removing clips from the library cannot be undone.",
  relayout: "Undo history was cleared because timeline relayout cannot be undone.",
};

export interface CreateDialogState {
  open: boolean;
  submitting: boolean;
  error: string | null;
}

export interface UnsavedPromptState {
  intent: UnsavedChangesIntent;
  projectName: string | null;
  saving: boolean;
}

export interface ProjectStoreState {
  snapshot: ProjectStoreSnapshot;
  recentProjects: RecentProject[];
  history: TimelineHistory;
  pendingDrafts: number;
  exportCount: number;
  exportExecutionState: ExportExecutionState;
  createDialog: CreateDialogState;
  exportInProgressDialog: boolean;
  unsavedPrompt: UnsavedPromptState | null;
}

type LoadResult = { ok: true; project: Project } | { ok: false; error: ProjectStoreError };

function ioError(message: string): ProjectStoreError {
  return { kind: "io_error", message };
}

function failureText(error: unknown, fallback: string): string {
  return error instanceof Error ? error.message : fallback;
}

export class ProjectStoreController {
  private state: ProjectStoreState;
  private readonly listeners = new Set<() => void>();
  private readonly autosaver: Autosaver;
  private savesRunning = 0;
  private importRunning = false;
  private closeAllowance = false;
  private pendingAction: (() => Promise<void> | void) | null = null;

  constructor(
    private readonly deps: ProjectStoreDeps,
    initial: ProjectStoreSnapshot = EMPTY_SNAPSHOT,
  ) {
    this.state = {
      snapshot: initial,
      recentProjects: [],
      history: emptyTimelineHistory(),
      pendingDrafts: 0,
      exportCount: 0,
      exportExecutionState: { status: "idle" },
      createDialog: { open: false, submitting: false, error: null },
      exportInProgressDialog: false,
      unsavedPrompt: null,
    };
    this.autosaver = new Autosaver(
      (snapshot) => this.autosave(snapshot),
      () => this.savesRunning > 0,
    );
    this.autosaver.schedule(initial);
  }

  // ---- subscription ---------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): ProjectStoreState => this.state;

  get snapshot(): ProjectStoreSnapshot {
    return this.state.snapshot;
  }

  /** Loads the recent projects; the provider calls it once when it mounts. */
  async start(): Promise<void> {
    this.deps.clearThumbnailCaches();
    this.autosaver.schedule(this.state.snapshot);
    try {
      const settings = await this.deps.settingsStore.loadSettings();
      this.update({ recentProjects: settings.recentProjects });
    } catch (error) {
      this.setError(ioError(errorMessageOf(error)));
    }
  }

  dispose(): void {
    this.autosaver.stop();
  }

  private update(patch: Partial<ProjectStoreState>): void {
    const previous = this.state.snapshot;
    this.state = { ...this.state, ...patch };
    const next = this.state.snapshot;
    if (next !== previous) {
      if (
        next.project?.library !== previous.project?.library ||
        next.project?.timeline !== previous.project?.timeline
      ) {
        this.deps.clearThumbnailCaches();
      }
      this.autosaver.schedule(next);
    }
    for (const listener of [...this.listeners]) listener();
  }

  private setSnapshot(snapshot: ProjectStoreSnapshot): void {
    this.update({ snapshot });
  }

  private patchSnapshot(patch: Partial<ProjectStoreSnapshot>): void {
    this.setSnapshot({ ...this.state.snapshot, ...patch });
  }

  private setError(error: ProjectStoreError): void {
    this.patchSnapshot({ lastError: error });
  }

  /** The single step every document change goes through. */
  private commitProject(project: Project): void {
    if (!this.state.snapshot.project) return;
    this.patchSnapshot({ project, isDirty: true, lastError: null });
  }

  // ---- derived --------------------------------------------------------

  hasUnsavedChanges = (): boolean => {
    const { snapshot, pendingDrafts } = this.state;
    return snapshot.project !== null && (snapshot.isDirty || pendingDrafts > 0);
  };

  isExportInProgress = (): boolean => this.state.exportCount > 0;

  shouldBlockAppClose = (): boolean => this.isExportInProgress() || this.hasUnsavedChanges();

  consumeAppCloseAllowance = (): boolean => {
    const allowed = this.closeAllowance;
    this.closeAllowance = false;
    return allowed;
  };

  // ---- history --------------------------------------------------------

  resetHistory(reason?: HistoryResetReason): void {
    const hadUndo = this.state.history.past.length > 0;
    this.update({ history: emptyTimelineHistory() });
    if (reason && hadUndo) this.deps.pushToast({ kind: "info", message: HISTORY_RESET_TOASTS[reason] });
  }

  undo = (): void => {
    const project = this.state.snapshot.project;
    if (!project) return;
    const step = undoTimelineHistory(this.state.history, project.timeline, project.timelineSettings.masterVolume);
    if (!step) return;
    this.update({ history: step.history });
    this.commitProject({
      ...project,
      timeline: step.entry.timeline,
      timelineSettings: { ...project.timelineSettings, masterVolume: step.entry.masterVolume },
    });
  };

  redo = (): void => {
    const project = this.state.snapshot.project;
    if (!project) return;
    const step = redoTimelineHistory(this.state.history, project.timeline, project.timelineSettings.masterVolume);
    if (!step) return;
    this.update({ history: step.history });
    this.commitProject({
      ...project,
      timeline: step.entry.timeline,
      timelineSettings: { ...project.timelineSettings, masterVolume: step.entry.masterVolume },
    });
  };

  // ---- edits ----------------------------------------------------------

  applyTimelineOp = (op: TimelineOp): TimelineOpResult => {
    const project = this.state.snapshot.project;
    if (!project) return { ok: false, reason: NO_PROJECT_REASON };
    const result = applyTimelineOpChecked(project.timeline, op, {
      visualLayoutMode: project.timelineSettings.visualLayoutMode,
      library: project.library,
      defaultPhotoDurationMs: project.timelineSettings.defaultPhotoDurationMs,
    });
    if (!result.ok) return result;
    // A drag released where it started still emits its operation: an edit
    // that changes nothing is no undo step and leaves the project clean.
    if (deepEqual(result.timeline, project.timeline)) return result;
    this.update({
      history: pushTimelineHistory(this.state.history, project.timeline, project.timelineSettings.masterVolume, op),
    });
    this.commitProject({ ...project, timeline: result.timeline });
    return result;
  };

  applyMasterVolumeChange = (volume: number): void => {
    const project = this.state.snapshot.project;
    if (!project || !Number.isFinite(volume)) return;
    const next = Math.min(1, Math.max(0, volume));
    if (next === project.timelineSettings.masterVolume) return;
    this.update({
      history: pushMasterVolumeHistory(this.state.history, project.timeline, project.timelineSettings.masterVolume),
    });
    this.commitProject({ ...project, timelineSettings: { ...project.timelineSettings, masterVolume: next } });
  };

  updateExportSettings = (partial: Partial<ExportSettings>): void => {
    const project = this.state.snapshot.project;
    if (project) this.commitProject({ ...project, exportSettings: { ...project.exportSettings, ...partial } });
  };

  updatePreviewSettings = (partial: Partial<PreviewSettings>): void => {
    const project = this.state.snapshot.project;
    if (project) this.commitProject({ ...project, previewSettings: { ...project.previewSettings, ...partial } });
  };

  updateClipRemovalSettings = (partial: Partial<ClipRemovalSettings>): void => {
    const project = this.state.snapshot.project;
    if (project) {
      this.commitProject({ ...project, clipRemovalSettings: { ...project.clipRemovalSettings, ...partial } });
    }
  };

  updateTimelineSettings = (partial: Partial<TimelineSettings>): void => {
    const project = this.state.snapshot.project;
    if (project) this.commitProject({ ...project, timelineSettings: { ...project.timelineSettings, ...partial } });
  };

  applyTimelineLayoutSettingsChange = (partial: Partial<TimelineSettings>): void => {
    const project = this.state.snapshot.project;
    if (!project) return;
    const withSettings = { ...project, timelineSettings: { ...project.timelineSettings, ...partial } };
    this.commitProject(relayoutTimeline(withSettings));
    this.resetHistory("relayout");
  };

  applyDefaultPhotoDurationChange = (durationMs: number): void => {
    const project = this.state.snapshot.project;
    if (!project || !Number.isFinite(durationMs) || durationMs <= 0) return;
    const withDefault = {
      ...project,
      timelineSettings: { ...project.timelineSettings, defaultPhotoDurationMs: durationMs },
    };
    this.commitProject(resetClipDurations(withDefault));
    this.resetHistory();
  };

  updateProjectName = (text: string): void => {
    const project = this.state.snapshot.project;
    if (!project) return;
    const name = text.trim();
    if (name === "" || name === project.name) return;
    this.commitProject({ ...project, name });
  };

  updateImageAssetTags = (assetId: string, tags: string[]): TagUpdateResult => {
    const project = this.state.snapshot.project;
    if (!project) return { ok: false, reason: NO_PROJECT_REASON };
    const asset = project.library.find((a) => a.id === assetId);
    if (!asset || asset.kind === "song") return { ok: true };
    const normalized = normalizeTags(tags);
    // The project file refuses longer tags; taking one would make every later save fail.
    const tooLong = tagTooLongReason(normalized);
    if (tooLong !== null) {
      this.deps.pushToast({ kind: "warning", message: tooLong });
      return { ok: false, reason: tooLong };
    }
    if (sameTags(asset.tags, normalized)) return { ok: true };
    const library = project.library.map((a) => (a.id === assetId ? { ...a, tags: normalized } : a));
    this.commitProject({ ...project, library });
    this.resetHistory("tags");
    return { ok: true };
  };

  registerPendingDraft = (delta: 1 | -1): void => {
    this.update({ pendingDrafts: Math.max(0, this.state.pendingDrafts + delta) });
  };

  beginExport = (): void => {
    this.update({ exportCount: this.state.exportCount + 1 });
  };

  endExport = (): void => {
    this.update({ exportCount: Math.max(0, this.state.exportCount - 1) });
  };

  setExportExecutionState = (exportExecutionState: ExportExecutionState): void => {
    this.update({ exportExecutionState });
  };

  dismissError = (): void => {
    if (this.state.snapshot.lastError !== null) this.patchSnapshot({ lastError: null });
  };

  // ---- removal from the media tabs --------------------------------------

  removeMediaClipFromTabs = async (
    clipId: string,
    linkAv: boolean,
    deleteCopiedFile = false,
  ): Promise<TimelineOpResult> => {
    const { project, filePath } = this.state.snapshot;
    if (!project) return { ok: false, reason: NO_PROJECT_REASON };
    const assetId = findClipAssetId(project, clipId);
    if (assetId === null) return { ok: false, reason: CLIP_NOT_FOUND_REASON };
    const result = applyTimelineOpChecked(
      project.timeline,
      { type: "ripple_delete_clip", clipId, linkAv },
      { visualLayoutMode: project.timelineSettings.visualLayoutMode },
    );
    if (!result.ok) return result;
    const next = pruneUnreferencedAssets({ ...project, timeline: result.timeline });
    this.commitProject(next);
    this.resetHistory();

    // The copied file goes only once the edit has been taken and no entry of
    // the project (another half of a split clip, the same file on the other
    // track) still points at it.
    const asset = project.library.find((a) => a.id === assetId);
    if (
      deleteCopiedFile &&
      asset &&
      asset.storage === "project_copy" &&
      filePath !== null &&
      isInsideProjectMediaFolders(asset.path, filePath) &&
      !next.library.some((a) => a.path === asset.path)
    ) {
      try {
        await this.deps.removeFile(asset.path);
      } catch (error) {
        this.deps.pushToast({
          kind: "warning",
          message: `The clip was removed, but its copied file could not be deleted: ${errorMessageOf(error)}`,
        });
      }
    }
    return result;
  };

  // ---- recent projects --------------------------------------------------

  private async recordRecentProject(): Promise<void> {
    const { project, filePath } = this.state.snapshot;
    if (!project || filePath === null) return;
    try {
      const next = await recordRecentProject(this.deps.settingsStore, { filePath, name: project.name });
      this.update({ recentProjects: next.recentProjects });
    } catch (error) {
      this.setError(ioError(errorMessageOf(error)));
    }
  }

  private async forgetRecentProject(path: string): Promise<void> {
    try {
      const next = await forgetRecentProject(this.deps.settingsStore, path);
      this.update({ recentProjects: next.recentProjects });
    } catch (error) {
      this.setError(ioError(errorMessageOf(error)));
    }
  }

  removeRecentProjectEntry = (path: string): Promise<void> => this.forgetRecentProject(path);

  deleteProjectFromDisk = async (path: string): Promise<boolean> => {
    const result = await this.deps.deleteProject(path);
    if (!result.ok) {
      this.deps.pushToast({ kind: "error", message: `Delete failed: ${result.message}` });
      return false;
    }
    await this.forgetRecentProject(path);
    this.deps.pushToast({ kind: "info", message: "Project deleted from disk." });
    return true;
  };

  revealProjectOnDisk = async (path: string): Promise<boolean> => {
    const result = await this.deps.revealProject(path);
    if (!result.ok) {
      this.deps.pushToast({ kind: "error", message: `Reveal failed: ${result.message}` });
      return false;
    }
    return true;
  };

  // ---- opening ------------------------------------------------------------

  async loadProjectFile(path: string): Promise<LoadResult> {
    let text: string;
    try {
      text = await this.deps.readText(path);
    } catch (error) {
      return { ok: false, error: ioError(failureText(error, "Unable to read the project file.")) };
    }
    const parsed = parseProjectFile(text);
    if (!parsed.ok) return parsed;
    const library = await refreshAssetPresence(parsed.project.library, { fileExists: this.deps.fileExists });
    return { ok: true, project: library === parsed.project.library ? parsed.project : { ...parsed.project, library } };
  }

  private async openPath(path: string, fromRecent: boolean): Promise<void> {
    const before = this.state.snapshot;
    let result: LoadResult;
    try {
      result = await this.loadProjectFile(path);
    } catch (error) {
      result = { ok: false, error: ioError(errorMessageOf(error)) };
    }
    this.update({ pendingDrafts: 0 });
    if (result.ok) {
      this.setSnapshot({
        project: result.project,
        filePath: path,
        isDirty: false,
        lastError: null,
        mediaImport: IDLE_MEDIA_IMPORT,
      });
      if (result.project !== before.project || path !== before.filePath) this.resetHistory();
      await this.recordRecentProject();
    } else {
      this.setError(result.error);
      if (fromRecent) await this.forgetRecentProject(path);
      else await this.recordRecentProject();
    }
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
        await this.deps.writeText(path, text);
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

  /**
   * The written project becomes the live one only when nothing changed while
   * it was written; later edits stay, with the project still dirty, and a
   * project opened meanwhile is left alone.
   */
  private applySaveSuccess(from: ProjectStoreSnapshot, path: string, saved: Project): void {
    const now = this.state.snapshot;
    if (!now.project || !from.project || now.project.id !== from.project.id || now.filePath !== from.filePath) return;
    if (now.project === from.project) {
      this.setSnapshot({ ...now, project: saved, filePath: path, isDirty: false, lastError: null });
    } else {
      this.setSnapshot({ ...now, filePath: path, lastError: null });
    }
  }

  private applySaveFailure(from: ProjectStoreSnapshot, error: ProjectStoreError): void {
    const now = this.state.snapshot;
    if (!now.project || !from.project || now.project.id !== from.project.id || now.filePath !== from.filePath) return;
    this.setError(error);
  }

  saveProject = async (): Promise<void> => {
    const { project, filePath } = this.state.snapshot;
    if (!project) return;
    if (filePath === null) return this.saveProjectAs();
    await this.captured(async () => {
      await this.saveProjectTo(filePath, this.state.snapshot);
      await this.recordRecentProject();
    });
  };

  saveProjectAs = async (): Promise<void> => {
    const project = this.state.snapshot.project;
    if (!project) return;
    await this.captured(async () => {
      const path = await this.deps.pickSavePath(slugifyProjectName(project.name));
      if (path === null) return;
      await this.saveProjectTo(path, this.state.snapshot);
      await this.recordRecentProject();
    });
  };

  private async autosave(snapshot: ProjectStoreSnapshot): Promise<void> {
    if (snapshot.filePath === null) return;
    try {
      const ok = await this.saveProjectTo(snapshot.filePath, snapshot);
      if (ok && this.state.snapshot.project?.id === snapshot.project?.id) await this.recordRecentProject();
    } catch (error) {
      this.applySaveFailure(snapshot, ioError(errorMessageOf(error)));
    }
  }

  /** Runs an operation that touches files or the native side; a throw becomes `lastError`. */
  private async captured(operation: () => Promise<void>): Promise<void> {
    try {
      await operation();
    } catch (error) {
      this.setError(ioError(errorMessageOf(error)));
    }
  }

  // ---- the guard ------------------------------------------------------------

  private guardProjectSwitch(intent: UnsavedChangesIntent, action: () => Promise<void> | void): void {
    if (this.isExportInProgress()) {
      this.update({ exportInProgressDialog: true });
      return;
    }
    if (!this.hasUnsavedChanges()) {
      void action();
      return;
    }
    this.autosaver.stop();
    this.pendingAction = action;
    this.update({
      unsavedPrompt: { intent, projectName: this.state.snapshot.project?.name ?? null, saving: false },
    });
  }

  closeExportInProgressDialog = (): void => {
    this.update({ exportInProgressDialog: false });
  };

  cancelUnsavedPrompt = (): void => {
    this.pendingAction = null;
    this.update({ unsavedPrompt: null });
  };

  discardUnsavedChanges = (): void => {
    const action = this.pendingAction;
    this.pendingAction = null;
    this.update({ pendingDrafts: 0, unsavedPrompt: null });
    if (action) void action();
  };

  saveThenContinue = async (): Promise<void> => {
    const prompt = this.state.unsavedPrompt;
    if (!prompt || prompt.saving) return;
    this.update({ unsavedPrompt: { ...prompt, saving: true } });
    await this.saveProject();
    const action = this.pendingAction;
    this.pendingAction = null;
    this.update({ unsavedPrompt: null });
    if (action && !this.hasUnsavedChanges()) void action();
  };

  requestCreateNewProject = (): void => {
    this.guardProjectSwitch("open", () => {
      this.autosaver.stop();
      this.update({ pendingDrafts: 0, createDialog: { open: true, submitting: false, error: null } });
    });
  };

  cancelCreateProject = (): void => {
    this.update({ createDialog: { open: false, submitting: false, error: null } });
  };

  confirmCreateProject = async (name: string, location: string): Promise<void> => {
    if (this.state.createDialog.submitting) return;
    this.update({ createDialog: { open: true, submitting: true, error: null } });
    let failure: string;
    try {
      const result = await this.deps.createProjectOnDisk(name, location);
      if (result.ok) {
        this.setSnapshot({
          project: result.project,
          filePath: result.filePath,
          isDirty: false,
          lastError: null,
          mediaImport: IDLE_MEDIA_IMPORT,
        });
        this.update({ createDialog: { open: false, submitting: false, error: null } });
        this.resetHistory();
        await this.recordRecentProject();
        return;
      }
      failure = result.error.message;
    } catch (error) {
      failure = errorMessageOf(error);
    }
    this.update({ createDialog: { open: true, submitting: false, error: failure } });
  };

  requestOpenProject = (): void => {
    this.guardProjectSwitch("open", () =>
      this.captured(async () => {
        const path = await this.deps.pickOpenPath();
        if (path === null) {
          this.update({ pendingDrafts: 0 });
          await this.recordRecentProject();
          return;
        }
        await this.openPath(path, false);
      }),
    );
  };

  requestOpenProjectAtPath = (path: string): void => {
    this.guardProjectSwitch("open", () => this.captured(() => this.openPath(path, true)));
  };

  requestCloseProject = (): void => {
    this.guardProjectSwitch("closeProject", () => {
      this.autosaver.stop();
      this.update({ pendingDrafts: 0, exportExecutionState: { status: "idle" } });
      this.resetHistory();
      this.setSnapshot(EMPTY_SNAPSHOT);
    });
  };

  requestCloseApp = (): void => {
    this.guardProjectSwitch("quit", async () => {
      this.closeAllowance = true;
      try {
        await this.deps.destroyWindow();
      } catch (error) {
        this.closeAllowance = false;
        this.setError(ioError(errorMessageOf(error)));
      }
    });
  };

  // ---- media import ---------------------------------------------------------

  pickMediaFolder = (): Promise<string | null> => this.deps.pickFolder();

  pickMediaFiles = (target: MediaImportTarget): Promise<string[] | null> =>
    this.deps.pickFiles(dialogExtensionsFor(target));

  get isImporting(): boolean {
    return this.importRunning;
  }

  /** Publishes import progress while the import's project is still the open one. */
  private setImportState(projectId: string, mediaImport: MediaImportState): void {
    if (this.state.snapshot.project?.id !== projectId) return;
    this.patchSnapshot({ mediaImport });
  }

  importMedia = async (request: ImportMediaRequest): Promise<void> => {
    const start = this.state.snapshot;
    const project = start.project;
    if (!project || request.sourcePaths.length === 0 || this.importRunning) return;
    if (request.storage === "project_copy" && start.filePath === null) {
      this.setError(ioError(SAVE_BEFORE_COPY_MESSAGE));
      return;
    }
    this.importRunning = true;
    try {
      await this.runImport(request, project.id, start.filePath);
    } finally {
      this.importRunning = false;
    }
  };

  private async runImport(request: ImportMediaRequest, projectId: string, filePath: string | null): Promise<void> {
    const { target } = request;
    const announce = (state: Omit<MediaImportState, "target">) => this.setImportState(projectId, { ...state, target });
    announce({ phase: "scanning", completed: 0, total: 0, stepCompleted: 0, stepTotal: 0, currentPath: null });

    let beforeMerge: ProjectStoreSnapshot | null = null;
    let merged: Project | null = null;
    try {
      // Candidates.
      let stats: MediaFileStat[];
      if (request.sourceType === "folder") {
        stats = await this.deps.listTopLevelFiles(at(request.sourcePaths, 0), (done, kept, path) =>
          announce({
            phase: "scanning",
            completed: done,
            total: kept,
            stepCompleted: done,
            stepTotal: kept,
            currentPath: path,
          }),
        );
      } else {
        stats = await Promise.all(request.sourcePaths.map((path) => this.deps.statPath(path)));
      }
      const classify = target === "audio" ? classifySongFiles : classifyVisualFiles;
      let entries: MediaAsset[] = classify(stats).map((asset) => ({ ...asset, storage: request.storage }));

      // Copies into the project's own folder.
      let root: string | null = request.sourceType === "folder" ? at(request.sourcePaths, 0) : null;
      if (request.storage === "project_copy" && filePath !== null) {
        const layout = projectBundleLayout(filePath);
        const folder = target === "audio" ? layout.audioDir : layout.visualsDir;
        const total = entries.length;
        announce({ phase: "copying", completed: 0, total, stepCompleted: 0, stepTotal: total, currentPath: null });
        const copies = await this.deps.copyFilesIntoFolder(
          entries.map((e) => e.path),
          folder,
          (done, count, path) =>
            announce({
              phase: "copying",
              completed: done,
              total: count,
              stepCompleted: done,
              stepTotal: count,
              currentPath: path,
            }),
        );
        const copyStats = await Promise.all(copies.map((path) => this.deps.statPath(path)));
        entries = copyStats.map((stat, i) => ({
          ...createMediaAsset(stat, at(entries, i).kind),
          storage: "project_copy",
        }));
        root = folder;
      }

      // Merge, published at once.
      const current = this.state.snapshot;
      if (current.project?.id !== projectId) return;
      beforeMerge = current;
      const mergedProject =
        target === "audio"
          ? addScannedSongs(current.project, root, entries)
          : addScannedVisuals(current.project, root, entries);
      merged = mergedProject;
      this.commitProject(mergedProject);

      const knownIds = new Set(current.project.library.map((a) => a.id));
      const newIds = mergedProject.library.filter((a) => !knownIds.has(a.id));
      const newSongIds = newIds.filter((a) => a.kind === "song").map((a) => a.id);
      const newVisualIds = newIds.filter((a) => a.kind !== "song").map((a) => a.id);
      const forced = new Set(entries.map((e) => e.path));
      const n = entries.length;
      const m = mergedProject.library.filter(
        (a) => forced.has(a.path) || !a.probe || a.status === "probe_failed",
      ).length;

      // Probe.
      announce({ phase: "probing", completed: n, total: n + m, stepCompleted: 0, stepTotal: m, currentPath: null });
      const probed = await this.deps.reprobeLibrary(mergedProject.library, forced, (payload) =>
        announce({
          phase: "probing",
          completed: n + payload.index + 1,
          total: n + m,
          stepCompleted: payload.index + 1,
          stepTotal: m,
          currentPath: payload.path,
        }),
      );

      // Generate, on top of whatever the user changed meanwhile.
      const live = this.state.snapshot.project;
      if (!live || live.id !== projectId) return;
      const withProbes = { ...live, library: overlayProbeResults(live.library, mergedProject.library, probed) };
      const present = new Set(withProbes.library.map((a) => a.id));
      if (withProbes.timeline.songClips.length === 0 && withProbes.timeline.imageClips.length === 0) {
        announce({
          phase: "generating",
          completed: n + m,
          total: n + m,
          stepCompleted: 0,
          stepTotal: 0,
          currentPath: null,
        });
      }
      const generated = appendImportedClips(
        withProbes,
        newSongIds.filter((id) => present.has(id)),
        newVisualIds.filter((id) => present.has(id)),
      );
      const result: Project = {
        ...generated,
        clipRemovalSettings: { ...generated.clipRemovalSettings, defaultMediaImportStorage: request.storage },
      };
      this.commitProject(result);
      this.setImportState(projectId, IDLE_MEDIA_IMPORT);
      this.resetHistory();
    } catch (error) {
      this.rollBackImport(projectId, beforeMerge, merged);
      const message = error instanceof MediaInspectorUnavailableError ? error.message : errorMessageOf(error);
      if (this.state.snapshot.project?.id === projectId) {
        this.patchSnapshot({ mediaImport: IDLE_MEDIA_IMPORT, lastError: ioError(message) });
      }
    }
  }

  /** Undoes the merge of a failed import; files already copied stay on disk. */
  private rollBackImport(projectId: string, beforeMerge: ProjectStoreSnapshot | null, merged: Project | null): void {
    const now = this.state.snapshot;
    if (!beforeMerge?.project || !merged || now.project?.id !== projectId) return;
    if (now.project === merged) {
      this.setSnapshot({ ...now, project: beforeMerge.project, isDirty: beforeMerge.isDirty });
      return;
    }
    // Edits came in after the merge: drop only the entries the import added.
    const known = new Set(beforeMerge.project.library.map((a) => a.id));
    const used = new Set([
      ...now.project.timeline.songClips.map((c) => c.assetId),
      ...now.project.timeline.imageClips.map((c) => c.assetId),
    ]);
    this.commitProject({
      ...now.project,
      mediaRoots: beforeMerge.project.mediaRoots,
      library: now.project.library.filter((a) => known.has(a.id) || used.has(a.id)),
    });
  }
}
