// The store as the screens see it: the published state with its derived
// values and the actions, one object per state. The actions are the same
// functions for the store's whole life, so selecting one never re-renders.
import type { ProjectStoreController } from "./projectStoreController";
import type { ProjectStoreState } from "./storeState";
import type { ProjectStore } from "./types";

/** The requests that leave the open project; the provider answers them with its dialogs. */
export type SwitchRequests = Pick<
  ProjectStore,
  | "requestCreateNewProject"
  | "requestOpenProject"
  | "requestOpenProjectAtPath"
  | "requestCloseProject"
  | "requestCloseApp"
>;

export interface ProjectStoreSource {
  subscribe(listener: () => void): () => void;
  /** The newest store value; the same object until the state changes. */
  current(): ProjectStore;
}

type StoreActions = Omit<
  ProjectStore,
  | keyof ProjectStoreState["snapshot"]
  | "recentProjects"
  | "hasUnsavedChanges"
  | "isExportInProgress"
  | "exportExecutionState"
  | "canUndo"
  | "canRedo"
>;

function storeActions(controller: ProjectStoreController, requests: SwitchRequests): StoreActions {
  const { document: doc, files, media, guard } = controller;
  return {
    ...requests,
    setExportExecutionState: guard.setExportExecutionState,
    shouldBlockAppClose: guard.shouldBlockAppClose,
    consumeAppCloseAllowance: guard.consumeAppCloseAllowance,
    registerPendingDraft: guard.registerPendingDraft,
    beginExport: guard.beginExport,
    endExport: guard.endExport,
    saveProject: files.saveProject,
    saveProjectAs: files.saveProjectAs,
    removeRecentProjectEntry: files.removeRecentProjectEntry,
    deleteProjectFromDisk: files.deleteProjectFromDisk,
    revealProjectOnDisk: files.revealProjectOnDisk,
    importMedia: media.importMedia,
    pickMediaFolder: media.pickMediaFolder,
    pickMediaFiles: media.pickMediaFiles,
    updateExportSettings: doc.updateExportSettings,
    updatePreviewSettings: doc.updatePreviewSettings,
    updateClipRemovalSettings: doc.updateClipRemovalSettings,
    updateTimelineSettings: doc.updateTimelineSettings,
    applyMasterVolumeChange: doc.applyMasterVolumeChange,
    applyTimelineLayoutSettingsChange: doc.applyTimelineLayoutSettingsChange,
    applyDefaultPhotoDurationChange: doc.applyDefaultPhotoDurationChange,
    updateProjectName: doc.updateProjectName,
    updateImageAssetTags: doc.updateImageAssetTags,
    applyTimelineOp: doc.applyTimelineOp,
    undo: doc.undo,
    redo: doc.redo,
    removeMediaClipFromTabs: doc.removeMediaClipFromTabs,
    dismissError: controller.dismissError,
  };
}

export function createStoreSource(controller: ProjectStoreController, requests: SwitchRequests): ProjectStoreSource {
  const actions = storeActions(controller, requests);
  let seen: ProjectStoreState | null = null;
  let view: ProjectStore | null = null;
  return {
    subscribe: controller.subscribe,
    current() {
      const state = controller.getState();
      if (view === null || state !== seen) {
        seen = state;
        view = {
          ...state.snapshot,
          recentProjects: state.recentProjects,
          hasUnsavedChanges: controller.guard.hasUnsavedChanges(),
          isExportInProgress: controller.guard.isExportInProgress(),
          exportExecutionState: state.exportExecutionState,
          canUndo: state.history.past.length > 0,
          canRedo: state.history.future.length > 0,
          ...actions,
        };
      }
      return view;
    },
  };
}
