import { IconButton } from "../controls";
import { pick, useProjectStore } from "../store";

export function ProjectToolbar() {
  const store = useProjectStore(
    pick(
      "project",
      "isDirty",
      "requestCreateNewProject",
      "requestOpenProject",
      "requestCloseProject",
      "saveProject",
      "saveProjectAs",
    ),
  );
  const noProject = store.project === null;
  return (
    <div className="flex flex-wrap items-center gap-2" role="toolbar" aria-label="Project">
      <IconButton label="New" icon="filePlus" showLabel onClick={store.requestCreateNewProject} />
      <IconButton label="Open" icon="folder" showLabel onClick={store.requestOpenProject} />
      <IconButton label="Close" icon="xmark" showLabel disabled={noProject} onClick={store.requestCloseProject} />
      <IconButton label="Save" icon="save" showLabel disabled={noProject} onClick={() => void store.saveProject()} />
      <IconButton
        label="Save As…"
        icon="saveAs"
        showLabel
        disabled={noProject}
        onClick={() => void store.saveProjectAs()}
      />
      {store.project && store.isDirty ? <span className="text-xs text-yellow">Unsaved</span> : null}
    </div>
  );
}
