import { useState } from "react";
import { primaryButtonStyle, secondaryButtonStyle } from "../controls";
import type { Project } from "../project/types";
import { useProjectStore } from "../store";
import { ExportPanel } from "../screens/export/ExportPanel";
import { ProjectSettingsPanel } from "../screens/settings/ProjectSettingsPanel";
import { MediaLibraryTab } from "../screens/library/MediaLibraryTab";
import { TimelineWorkspace } from "../screens/timeline/TimelineWorkspace";
import { AppLogo } from "./AppLogo";
import { AppVersionLabel } from "./AppVersionLabel";
import { LastErrorBanner } from "./ErrorBanner";
import { EventLogButton } from "./EventLogButton";
import { ProjectEmptyState } from "./ProjectEmptyState";
import { ProjectNameField } from "./ProjectNameField";
import { ProjectToolbar } from "./ProjectToolbar";
import { ToastStack } from "./ToastStack";
import { useUndoShortcuts } from "./useUndoShortcuts";
import { WORKSPACE_TABS, type WorkspaceTabId } from "./workspaceTabs";

function TabContent({ tab, project }: { tab: WorkspaceTabId; project: Project }) {
  switch (tab) {
    case "timeline":
      return <TimelineWorkspace project={project} />;
    case "visuals":
      return <MediaLibraryTab project={project} mode="visuals" />;
    case "audio":
      return <MediaLibraryTab project={project} mode="audio" />;
    case "export":
      return <ExportPanel project={project} />;
    case "settings":
      return <ProjectSettingsPanel project={project} />;
  }
}

function Workspace({
  project,
  tab,
  onSelect,
}: {
  project: Project;
  tab: WorkspaceTabId;
  onSelect: (id: WorkspaceTabId) => void;
}) {
  return (
    <section aria-label="Project workspace" className="flex min-h-0 flex-1 flex-col gap-3">
      <div role="tablist" aria-label="Workspace tabs" className="flex flex-wrap gap-2">
        {WORKSPACE_TABS.map(({ id, label }) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`workspace-tab-${id}`}
            aria-selected={tab === id}
            aria-controls={`workspace-panel-${id}`}
            className={tab === id ? primaryButtonStyle() : secondaryButtonStyle()}
            onClick={() => onSelect(id)}
          >
            {label}
          </button>
        ))}
      </div>
      <div
        role="tabpanel"
        id={`workspace-panel-${tab}`}
        aria-labelledby={`workspace-tab-${tab}`}
        className="min-h-0 flex-1 overflow-auto"
      >
        <TabContent key={tab} tab={tab} project={project} />
      </div>
    </section>
  );
}

export function AppShell({ title }: { title: string }) {
  const store = useProjectStore();
  const [tab, setTab] = useState<WorkspaceTabId>("timeline");
  useUndoShortcuts();
  const project = store.project;

  return (
    <div className="flex h-full flex-col bg-bg text-text">
      <header className="flex items-start gap-3 border-b border-border px-4 py-3">
        <AppLogo size={32} />
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          {project ? (
            <ProjectNameField
              value={project.name}
              onCommit={store.updateProjectName}
              onEditStart={() => store.registerPendingDraft(1)}
              onEditEnd={() => store.registerPendingDraft(-1)}
            />
          ) : (
            <h1 className="text-xl font-semibold">Open or create a project</h1>
          )}
          <ProjectToolbar />
        </div>
      </header>
      <main className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto px-4 py-3">
        <LastErrorBanner />
        {project ? (
          <Workspace key={project.id} project={project} tab={tab} onSelect={setTab} />
        ) : (
          <ProjectEmptyState title={title} />
        )}
      </main>
      <ToastStack />
      <footer className="flex items-center justify-end gap-3 border-t border-border px-4 py-2">
        <EventLogButton />
        <AppVersionLabel />
      </footer>
    </div>
  );
}
