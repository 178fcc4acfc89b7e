import type {
  ClipRemovalSettings,
  ExportSettings,
  PreviewSettings,
  Project,
  ProjectStoreError,
  TimelineSettings,
} from "../project/types";
import type { TimelineOp, TimelineOpResult } from "../timeline/ops/types";
import type { RecentProject } from "../settings";
import type { ExportExecutionState } from "../export";

export type MediaImportPhase = "idle" | "scanning" | "copying" | "probing" | "generating";
export type { MediaImportTarget } from "../media";
import type { MediaImportTarget } from "../media";
export type MediaImportStorage = "in_place" | "project_copy";

export interface MediaImportState {
  phase: MediaImportPhase;
  target: MediaImportTarget | null;
  /** Overall counters of the import. */
  completed: number;
  total: number;
  /** Counters of the current phase. */
  stepCompleted: number;
  stepTotal: number;
  currentPath: string | null;
}

export const IDLE_MEDIA_IMPORT: MediaImportState = Object.freeze({
  phase: "idle",
  target: null,
  completed: 0,
  total: 0,
  stepCompleted: 0,
  stepTotal: 0,
  currentPath: null,
}) as MediaImportState;

export interface ImportMediaRequest {
  sourcePaths: string[];
  /** "folder": the first path is a folder whose top-level files are imported. */
  sourceType: "folder" | "files";
  target: MediaImportTarget;
  storage: MediaImportStorage;
}

export interface ProjectStoreSnapshot {
  project: Project | null;
  filePath: string | null;
  isDirty: boolean;
  lastError: ProjectStoreError | null;
  mediaImport: MediaImportState;
}

export const EMPTY_SNAPSHOT: ProjectStoreSnapshot = Object.freeze({
  project: null,
  filePath: null,
  isDirty: false,
  lastError: null,
  mediaImport: IDLE_MEDIA_IMPORT,
}) as ProjectStoreSnapshot;

export type { UnsavedChangesIntent } from "../project";

/** Why a tag list was refused, or that it was taken. */
export type TagUpdateResult = { ok: true } | { ok: false; reason: string };

export interface ProjectStore extends ProjectStoreSnapshot {
  recentProjects: RecentProject[];
  hasUnsavedChanges: boolean;
  isExportInProgress: boolean;
  exportExecutionState: ExportExecutionState;
  setExportExecutionState: (state: ExportExecutionState) => void;

  requestCreateNewProject: () => void;
  requestOpenProject: () => void;
  requestOpenProjectAtPath: (path: string) => void;
  requestCloseProject: () => void;
  requestCloseApp: () => void;
  shouldBlockAppClose: () => boolean;
  consumeAppCloseAllowance: () => boolean;

  saveProject: () => Promise<void>;
  saveProjectAs: () => Promise<void>;

  importMedia: (request: ImportMediaRequest) => Promise<void>;
  pickMediaFolder: () => Promise<string | null>;
  pickMediaFiles: (target: MediaImportTarget) => Promise<string[] | null>;

  removeRecentProjectEntry: (path: string) => Promise<void>;
  deleteProjectFromDisk: (path: string) => Promise<boolean>;
  revealProjectOnDisk: (path: string) => Promise<boolean>;

  updateExportSettings: (partial: Partial<ExportSettings>) => void;
  updatePreviewSettings: (partial: Partial<PreviewSettings>) => void;
  updateClipRemovalSettings: (partial: Partial<ClipRemovalSettings>) => void;
  updateTimelineSettings: (partial: Partial<TimelineSettings>) => void;
  applyMasterVolumeChange: (volume: number) => void;
  applyTimelineLayoutSettingsChange: (partial: Partial<TimelineSettings>) => void;
  applyDefaultPhotoDurationChange: (durationMs: number) => void;
  updateProjectName: (name: string) => void;
  updateImageAssetTags: (assetId: string, tags: string[]) => TagUpdateResult;

  applyTimelineOp: (op: TimelineOp) => TimelineOpResult;
  canUndo: boolean;
  canRedo: boolean;
  undo: () => void;
  redo: () => void;

  removeMediaClipFromTabs: (clipId: string, linkAv: boolean, deleteCopiedFile?: boolean) => Promise<TimelineOpResult>;
  registerPendingDraft: (delta: 1 | -1) => void;
  beginExport: () => void;
  endExport: () => void;
  dismissError: () => void;
}
