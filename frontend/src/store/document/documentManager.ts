// The open document and its undo history. Every change of the document goes
// through `commit`; an edit reads the newest project when it runs, so two
// edits sent in one event each see the one before.
import type {
  ClipRemovalSettings,
  ExportSettings,
  PreviewSettings,
  Project,
  TimelineSettings,
} from "../../project/types";
import { isInsideProjectMediaFolders } from "../../project";
import { deepEqual, errorMessageOf } from "../../utils";
import type { TimelineOp, TimelineOpResult } from "../../timeline/ops/types";
import {
  applyTimelineOpChecked,
  relayoutTimeline,
  resetClipDurations,
  emptyTimelineHistory,
  pushTimelineHistory,
  pushMasterVolumeHistory,
  undoTimelineHistory,
  redoTimelineHistory,
} from "../../timeline";
import type { ToastRequest } from "../deps";
import type { StoreCell } from "../storeState";
import type { TagUpdateResult } from "../types";
import { findClipAssetId, normalizeTags, pruneUnreferencedAssets, sameTags, tagTooLongReason } from "./projectEdits";

export const NO_PROJECT_REASON = "No project loaded";
export const CLIP_NOT_FOUND_REASON = "Clip not found";

export type HistoryResetReason = "tags" | "tab-remove" | "relayout";

const HISTORY_RESET_TOASTS: Record<HistoryResetReason, string> = {
  tags: "Undo history was cleared because tag changes cannot be undone.",
  "tab-remove": "Undo history was cleared because removing clips from the library cannot be undone.",
  relayout: "Undo history was cleared because timeline relayout cannot be undone.",
};

export interface DocumentWorld {
  pushToast(toast: ToastRequest): void;
  removeFile(path: string): Promise<void>;
}

export class DocumentManager {
  constructor(
    private readonly cell: StoreCell,
    private readonly world: DocumentWorld,
  ) {}

  private get project(): Project | null {
    return this.cell.snapshot.project;
  }

  /** The single step every document change goes through. */
  commit(project: Project): void {
    if (!this.project) return;
    this.cell.patchSnapshot({ project, isDirty: true, lastError: null });
  }

  resetHistory(reason?: HistoryResetReason): void {
    const hadUndo = this.cell.get().history.past.length > 0;
    this.cell.update({ history: emptyTimelineHistory() });
    if (reason && hadUndo) this.world.pushToast({ kind: "info", message: HISTORY_RESET_TOASTS[reason] });
  }

  // ---- history --------------------------------------------------------

  undo = (): void => this.step(undoTimelineHistory);

  redo = (): void => this.step(redoTimelineHistory);

  private step(walk: typeof undoTimelineHistory): void {
    const project = this.project;
    if (!project) return;
    const step = walk(this.cell.get().history, project.timeline, project.timelineSettings.masterVolume);
    if (!step) return;
    this.cell.update({ history: step.history });
    this.commit({
      ...project,
      timeline: step.entry.timeline,
      timelineSettings: { ...project.timelineSettings, masterVolume: step.entry.masterVolume },
    });
  }

  // ---- edits ----------------------------------------------------------

  applyTimelineOp = (op: TimelineOp): TimelineOpResult => {
    const project = this.project;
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
    this.cell.update({
      history: pushTimelineHistory(
        this.cell.get().history,
        project.timeline,
        project.timelineSettings.masterVolume,
        op,
      ),
    });
    this.commit({ ...project, timeline: result.timeline });
    return result;
  };

  applyMasterVolumeChange = (volume: number): void => {
    const project = this.project;
    if (!project || !Number.isFinite(volume)) return;
    const next = Math.min(1, Math.max(0, volume));
    if (next === project.timelineSettings.masterVolume) return;
    this.cell.update({
      history: pushMasterVolumeHistory(
        this.cell.get().history,
        project.timeline,
        project.timelineSettings.masterVolume,
      ),
    });
    this.commit({ ...project, timelineSettings: { ...project.timelineSettings, masterVolume: next } });
  };

  updateExportSettings = (partial: Partial<ExportSettings>): void => {
    const project = this.project;
    if (project) this.commit({ ...project, exportSettings: { ...project.exportSettings, ...partial } });
  };

  updatePreviewSettings = (partial: Partial<PreviewSettings>): void => {
    const project = this.project;
    if (project) this.commit({ ...project, previewSettings: { ...project.previewSettings, ...partial } });
  };

  updateClipRemovalSettings = (partial: Partial<ClipRemovalSettings>): void => {
    const project = this.project;
    if (project) this.commit({ ...project, clipRemovalSettings: { ...project.clipRemovalSettings, ...partial } });
  };

  updateTimelineSettings = (partial: Partial<TimelineSettings>): void => {
    const project = this.project;
    if (project) this.commit({ ...project, timelineSettings: { ...project.timelineSettings, ...partial } });
  };

  applyTimelineLayoutSettingsChange = (partial: Partial<TimelineSettings>): void => {
    const project = this.project;
    if (!project) return;
    const withSettings = { ...project, timelineSettings: { ...project.timelineSettings, ...partial } };
    this.commit(relayoutTimeline(withSettings));
    this.resetHistory("relayout");
  };

  applyDefaultPhotoDurationChange = (durationMs: number): void => {
    const project = this.project;
    if (!project || !Number.isFinite(durationMs) || durationMs <= 0) return;
    const withDefault = {
      ...project,
      timelineSettings: { ...project.timelineSettings, defaultPhotoDurationMs: durationMs },
    };
    this.commit(resetClipDurations(withDefault));
    this.resetHistory();
  };

  updateProjectName = (text: string): void => {
    const project = this.project;
    if (!project) return;
    const name = text.trim();
    if (name === "" || name === project.name) return;
    this.commit({ ...project, name });
  };

  updateImageAssetTags = (assetId: string, tags: string[]): TagUpdateResult => {
    const project = this.project;
    if (!project) return { ok: false, reason: NO_PROJECT_REASON };
    const asset = project.library.find((a) => a.id === assetId);
    if (!asset || asset.kind === "song") return { ok: true };
    const normalized = normalizeTags(tags);
    // The project file refuses longer tags; taking one would make every later save fail.
    const tooLong = tagTooLongReason(normalized);
    if (tooLong !== null) {
      this.world.pushToast({ kind: "warning", message: tooLong });
      return { ok: false, reason: tooLong };
    }
    if (sameTags(asset.tags, normalized)) return { ok: true };
    const library = project.library.map((a) => (a.id === assetId ? { ...a, tags: normalized } : a));
    this.commit({ ...project, library });
    this.resetHistory("tags");
    return { ok: true };
  };

  // ---- removal from the media tabs --------------------------------------

  removeMediaClipFromTabs = async (
    clipId: string,
    linkAv: boolean,
    deleteCopiedFile = false,
  ): Promise<TimelineOpResult> => {
    const { project, filePath } = this.cell.snapshot;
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
    this.commit(next);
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
        await this.world.removeFile(asset.path);
      } catch (error) {
        this.world.pushToast({
          kind: "warning",
          message: `The clip was removed, but its copied file could not be deleted: ${errorMessageOf(error)}`,
        });
      }
    }
    return result;
  };
}
