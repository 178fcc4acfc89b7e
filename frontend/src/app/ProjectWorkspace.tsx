import { primaryButtonStyle, secondaryButtonStyle } from "../controls";
import type { Project } from "../project/types";
import { ExportPanel } from "../screens/export/ExportPanel";
import { ProjectSettingsPanel } from "../screens/settings/ProjectSettingsPanel";
import { MediaLibraryTab } from "../screens/library/MediaLibraryTab";
import { TimelineWorkspace } from "../screens/timeline/TimelineWorkspace";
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

export function ProjectWorkspace({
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
