import { useState } from "react";
import { pick, useProjectStore } from "../store";
import { AppLogo } from "./AppLogo";
import { AppVersionLabel } from "./AppVersionLabel";
import { LastErrorBanner } from "./ErrorBanner";
import { EventLogButton } from "./EventLogButton";
import { ProjectEmptyState } from "./ProjectEmptyState";
import { ProjectNameField } from "./ProjectNameField";
import { ProjectToolbar } from "./ProjectToolbar";
import { ToastStack } from "./ToastStack";
import { useUndoShortcuts } from "./useUndoShortcuts";
import { LazyProjectWorkspace, usePreloadedWorkspace } from "./LazyProjectWorkspace";
import type { WorkspaceTabId } from "./workspaceTabs";

export function AppShell({ title }: { title: string }) {
  const store = useProjectStore(pick("project", "registerPendingDraft", "updateProjectName"));
  const [tab, setTab] = useState<WorkspaceTabId>("timeline");
  useUndoShortcuts();
  usePreloadedWorkspace();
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
          <LazyProjectWorkspace key={project.id} project={project} tab={tab} onSelect={setTab} />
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
