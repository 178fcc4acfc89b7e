import { useState } from "react";
import {
  AfterRemoveVisualChoice,
  CopiedFileDeleteChoice,
  MediaImportStorageChoice,
  TimelineLayoutChoice,
} from "../../controls";
import type { Project, VisualLayoutMode } from "../../project/types";
import { pick, useProjectStore } from "../../store";
import { ConfirmRelayoutDialog } from "./ConfirmRelayoutDialog";
import { SettingsCard } from "./SettingsCard";

/** Image clips whose asset is a photo; video clips do not count. */
export function countPhotoClips(project: Project): number {
  const kinds = new Map(project.library.map((asset) => [asset.id, asset.kind]));
  return project.timeline.imageClips.filter((clip) => kinds.get(clip.assetId) === "image").length;
}

export function ProjectSettingsPanel({ project }: { project: Project }) {
  const store = useProjectStore(
    pick(
      "updateTimelineSettings",
      "updateClipRemovalSettings",
      "applyTimelineLayoutSettingsChange",
      "applyDefaultPhotoDurationChange",
    ),
  );
  const [pendingMode, setPendingMode] = useState<VisualLayoutMode | null>(null);
  const { clipRemovalSettings: removal, timelineSettings: timeline } = project;

  const changeLayoutMode = (mode: VisualLayoutMode) => {
    if (mode === timeline.visualLayoutMode) return;
    if (project.timeline.imageClips.length === 0 && project.timeline.songClips.length === 0) {
      store.updateTimelineSettings({ visualLayoutMode: mode });
      return;
    }
    setPendingMode(mode);
  };

  const commitDefaultPhotoDuration = (ms: number) => {
    if (ms === timeline.defaultPhotoDurationMs) return;
    if (countPhotoClips(project) > 0) store.applyDefaultPhotoDurationChange(ms);
    else store.updateTimelineSettings({ defaultPhotoDurationMs: ms });
  };

  return (
    <section aria-label="Project settings" className="flex flex-col gap-4">
      <div>
        <h2 className="text-lg font-semibold text-text">Settings</h2>
        <p className="mt-1 max-w-[36rem] text-sm text-text-muted">
          Project defaults for importing media and timeline editing. Confirmation dialogs still appear when you remove
          clips, but they start with these choices selected.
        </p>
      </div>
      <SettingsCard
        title="When adding media files"
        description="Used as the default when you add more audio or visual files."
      >
        <MediaImportStorageChoice
          name="settings-default-media-import-storage"
          hideLegend
          value={removal.defaultMediaImportStorage}
          onChange={(value) => store.updateClipRemovalSettings({ defaultMediaImportStorage: value })}
        />
      </SettingsCard>
      <SettingsCard
        title="Default timeline behavior when adding visuals"
        description="Controls how photo durations are set when you import visuals or switch layout modes."
      >
        <TimelineLayoutChoice
          name="settings-timeline-layout-mode"
          hideLegend
          value={timeline.visualLayoutMode}
          onChange={changeLayoutMode}
          defaultPhotoDurationMs={timeline.defaultPhotoDurationMs}
          onCommitDefaultPhotoDuration={commitDefaultPhotoDuration}
        />
      </SettingsCard>
      <SettingsCard title="Default timeline behavior when removing a visual clip">
        <AfterRemoveVisualChoice
          name="settings-default-image-delete-av-mode"
          hideLegend
          visualLabel="visuals"
          value={removal.defaultImageDeleteAvMode}
          onChange={(value) => store.updateClipRemovalSettings({ defaultImageDeleteAvMode: value })}
        />
      </SettingsCard>
      <SettingsCard title="Default file behavior when removing a copied visual clip">
        <CopiedFileDeleteChoice
          name="settings-default-delete-copied-media"
          hideLegend
          value={removal.defaultDeleteCopiedMediaFile}
          onChange={(value) => store.updateClipRemovalSettings({ defaultDeleteCopiedMediaFile: value })}
        />
      </SettingsCard>
      {pendingMode !== null ? (
        <ConfirmRelayoutDialog
          photoClipCount={countPhotoClips(project)}
          nextMode={pendingMode}
          defaultPhotoDurationMs={timeline.defaultPhotoDurationMs}
          onConfirm={() => {
            store.applyTimelineLayoutSettingsChange({ visualLayoutMode: pendingMode });
            setPendingMode(null);
          }}
          onCancel={() => setPendingMode(null)}
        />
      ) : null}
    </section>
  );
}
