import { createContext, useContext, useEffect, useMemo, useRef, useSyncExternalStore, type ReactNode } from "react";
import type { ProjectFileIO } from "../project";
import { useToast } from "../notices";
import { createMemorySettingsStore, type AppSettingsStore } from "../settings";
import { useAutomationHandle } from "./automationHandle";
import type { ProjectStoreDeps } from "./deps";
import { CreateProjectDialog } from "./dialogs/CreateProjectDialog";
import { ExportInProgressDialog } from "./dialogs/ExportInProgressDialog";
import { UnsavedChangesDialog } from "./dialogs/UnsavedChangesDialog";
import { createPlatformStoreDeps } from "./platformDeps";
import { ProjectStoreController, type ProjectStoreState } from "./projectStoreController";
import type { ProjectStore, ProjectStoreSnapshot } from "./types";

const ProjectStoreContext = createContext<ProjectStore | null>(null);

export interface ProjectStoreProviderProps {
  children?: ReactNode;
  /** The application's settings file; settings are held in memory without it. */
  settingsStore?: AppSettingsStore;
  /** Project file reading and writing; the platform's dialogs and files by default. */
  fileIO?: ProjectFileIO;
  initialSnapshot?: ProjectStoreSnapshot;
  /** Replaces the platform-backed outside world (tests). */
  deps?: Partial<ProjectStoreDeps>;
}

function storeValue(controller: ProjectStoreController, state: ProjectStoreState): ProjectStore {
  const { snapshot } = state;
  const c = controller;
  return {
    ...snapshot,
    recentProjects: state.recentProjects,
    hasUnsavedChanges: c.hasUnsavedChanges(),
    isExportInProgress: c.isExportInProgress(),
    exportExecutionState: state.exportExecutionState,
    setExportExecutionState: c.setExportExecutionState,
    requestCreateNewProject: c.requestCreateNewProject,
    requestOpenProject: c.requestOpenProject,
    requestOpenProjectAtPath: c.requestOpenProjectAtPath,
    requestCloseProject: c.requestCloseProject,
    requestCloseApp: c.requestCloseApp,
    shouldBlockAppClose: c.shouldBlockAppClose,
    consumeAppCloseAllowance: c.consumeAppCloseAllowance,
    saveProject: c.saveProject,
    saveProjectAs: c.saveProjectAs,
    importMedia: c.importMedia,
    pickMediaFolder: c.pickMediaFolder,
    pickMediaFiles: c.pickMediaFiles,
    removeRecentProjectEntry: c.removeRecentProjectEntry,
    deleteProjectFromDisk: c.deleteProjectFromDisk,
    revealProjectOnDisk: c.revealProjectOnDisk,
    updateExportSettings: c.updateExportSettings,
    updatePreviewSettings: c.updatePreviewSettings,
    updateClipRemovalSettings: c.updateClipRemovalSettings,
    updateTimelineSettings: c.updateTimelineSettings,
    applyMasterVolumeChange: c.applyMasterVolumeChange,
    applyTimelineLayoutSettingsChange: c.applyTimelineLayoutSettingsChange,
    applyDefaultPhotoDurationChange: c.applyDefaultPhotoDurationChange,
    updateProjectName: c.updateProjectName,
    updateImageAssetTags: c.updateImageAssetTags,
    applyTimelineOp: c.applyTimelineOp,
    canUndo: state.history.past.length > 0,
    canRedo: state.history.future.length > 0,
    undo: c.undo,
    redo: c.redo,
    removeMediaClipFromTabs: c.removeMediaClipFromTabs,
    registerPendingDraft: c.registerPendingDraft,
    beginExport: c.beginExport,
    endExport: c.endExport,
    dismissError: c.dismissError,
  };
}

export function ProjectStoreProvider({
  children,
  settingsStore,
  fileIO,
  initialSnapshot,
  deps,
}: ProjectStoreProviderProps) {
  const { pushToast } = useToast();
  const toastRef = useRef(pushToast);
  toastRef.current = pushToast;

  const controllerRef = useRef<ProjectStoreController | null>(null);
  if (controllerRef.current === null) {
    const base = createPlatformStoreDeps({
      settingsStore: settingsStore ?? createMemorySettingsStore(),
      fileIO,
      pushToast: (toast) => toastRef.current(toast),
    });
    controllerRef.current = new ProjectStoreController({ ...base, ...deps }, initialSnapshot);
  }
  const controller = controllerRef.current;

  useEffect(() => {
    void controller.start();
    return () => controller.dispose();
  }, [controller]);

  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const value = useMemo(() => storeValue(controller, state), [controller, state]);
  useAutomationHandle(value);

  return (
    <ProjectStoreContext.Provider value={value}>
      {children}
      {state.createDialog.open ? (
        <CreateProjectDialog
          submitting={state.createDialog.submitting}
          error={state.createDialog.error}
          pickFolder={controller.pickMediaFolder}
          onCreate={(name, location) => void controller.confirmCreateProject(name, location)}
          onCancel={controller.cancelCreateProject}
        />
      ) : null}
      {state.unsavedPrompt ? (
        <UnsavedChangesDialog
          projectName={state.unsavedPrompt.projectName}
          intent={state.unsavedPrompt.intent}
          isSaving={state.unsavedPrompt.saving}
          onSave={() => void controller.saveThenContinue()}
          onDiscard={controller.discardUnsavedChanges}
          onCancel={controller.cancelUnsavedPrompt}
        />
      ) : null}
      {state.exportInProgressDialog ? (
        <ExportInProgressDialog onClose={controller.closeExportInProgressDialog} />
      ) : null}
    </ProjectStoreContext.Provider>
  );
}

export function useProjectStore(): ProjectStore {
  const value = useContext(ProjectStoreContext);
  if (!value) throw new Error("useProjectStore must be used within ProjectStoreProvider");
  return value;
}
