import { useEffect, useRef, useState, type ReactNode } from "react";
import type { ProjectFileIO } from "../project";
import { useOptionalEventLog, useToast } from "../notices";
import { createMemorySettingsStore, type AppSettingsStore } from "../settings";
import { useAutomationHandle } from "./automationHandle";
import type { ProjectStoreDeps } from "./deps";
import { CreateProjectDialog } from "./dialogs/CreateProjectDialog";
import { ExportInProgressDialog } from "./dialogs/ExportInProgressDialog";
import { UnsavedChangesDialog } from "./dialogs/UnsavedChangesDialog";
import type { SwitchDecision, UnsavedQuestion } from "./guard/switchGuard";
import { createPlatformStoreDeps } from "./platformDeps";
import { ProjectStoreController } from "./projectStoreController";
import { createStoreSource, type ProjectStoreSource } from "./storeView";
import type { ProjectStoreSnapshot } from "./types";
import { ProjectStoreContext } from "./useProjectStore";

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

interface CreateFormState {
  submitting: boolean;
  error: string | null;
}

interface QuestionState extends UnsavedQuestion {
  saving: boolean;
}

/**
 * Owns the one store of the application and the dialogs of leaving a
 * project: the create form, the unsaved-changes question and the notice that
 * an export is running. Which dialog is open is the provider's own state; the
 * store only says what a request became.
 */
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
  const appendEvent = useOptionalEventLog()?.appendEvent;
  const eventRef = useRef(appendEvent);
  eventRef.current = appendEvent;

  const [createForm, setCreateForm] = useState<CreateFormState | null>(null);
  const [question, setQuestion] = useState<QuestionState | null>(null);
  const [exportNotice, setExportNotice] = useState(false);

  const storeRef = useRef<{ controller: ProjectStoreController; source: ProjectStoreSource } | null>(null);
  if (storeRef.current === null) {
    const base = createPlatformStoreDeps({
      settingsStore: settingsStore ?? createMemorySettingsStore(),
      fileIO,
      pushToast: (toast) => toastRef.current(toast),
      logEvent: (event) => eventRef.current?.(event),
    });
    const controller = new ProjectStoreController({ ...base, ...deps }, initialSnapshot);
    const present = (decision: SwitchDecision) => {
      if (decision.kind === "export_in_progress") setExportNotice(true);
      else if (decision.kind === "unsaved") setQuestion({ ...decision.question, saving: false });
    };
    const source = createStoreSource(controller, {
      requestCreateNewProject: () =>
        present(controller.requestCreateNewProject(() => setCreateForm({ submitting: false, error: null }))),
      requestOpenProject: () => present(controller.requestOpenProject()),
      requestOpenProjectAtPath: (path) => present(controller.requestOpenProjectAtPath(path)),
      requestCloseProject: () => present(controller.requestCloseProject()),
      requestCloseApp: () => present(controller.requestCloseApp()),
    });
    storeRef.current = { controller, source };
  }
  const { controller, source } = storeRef.current;

  useEffect(() => {
    void controller.start();
    return () => controller.dispose();
  }, [controller]);

  useAutomationHandle(source);

  const create = async (name: string, location: string) => {
    setCreateForm({ submitting: true, error: null });
    // The form closes as the project opens, before the recent list is written.
    const outcome = await controller.files.createProject(name, location, () => setCreateForm(null));
    if (outcome !== null && !outcome.ok) setCreateForm({ submitting: false, error: outcome.message });
  };

  const saveThenContinue = async () => {
    setQuestion((open) => (open ? { ...open, saving: true } : open));
    if (await controller.saveThenContinue()) setQuestion(null);
  };

  return (
    <ProjectStoreContext.Provider value={source}>
      {children}
      {createForm ? (
        <CreateProjectDialog
          submitting={createForm.submitting}
          error={createForm.error}
          pickFolder={controller.media.pickMediaFolder}
          onCreate={(name, location) => void create(name, location)}
          onCancel={() => setCreateForm(null)}
        />
      ) : null}
      {question ? (
        <UnsavedChangesDialog
          projectName={question.projectName}
          intent={question.intent}
          isSaving={question.saving}
          onSave={() => void saveThenContinue()}
          onDiscard={() => {
            setQuestion(null);
            controller.guard.discard();
          }}
          onCancel={() => {
            setQuestion(null);
            controller.guard.cancel();
          }}
        />
      ) : null}
      {exportNotice ? <ExportInProgressDialog onClose={() => setExportNotice(false)} /> : null}
    </ProjectStoreContext.Provider>
  );
}
