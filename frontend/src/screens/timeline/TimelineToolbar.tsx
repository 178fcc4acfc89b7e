import { memo } from "react";
import { IconButton, type AppIconName } from "../../controls";
import { UndoRedoGroup } from "../library/UndoRedoGroup";

export type TimelineEditMode = "edit" | "select" | "slice" | "trim";

const MODES: ReadonlyArray<{ mode: TimelineEditMode; label: string; icon: AppIconName }> = [
  { mode: "edit", label: "Edit clip", icon: "pencil" },
  { mode: "select", label: "Select clip", icon: "cursor" },
  { mode: "slice", label: "Slice clip", icon: "slice" },
  { mode: "trim", label: "Trim clip", icon: "trim" },
];

export const TIMELINE_UNDO_TOOLTIP =
  "Undoes timeline edits (reorder, trim, split, \u2026). Does not undo tag changes or media-tab removal.";

export interface TimelineToolbarProps {
  editMode: TimelineEditMode | null;
  onEditModeChange: (mode: TimelineEditMode | null) => void;
  showDelete: boolean;
  deleteDisabled: boolean;
  onDelete: () => void;
  canUndo: boolean;
  canRedo: boolean;
  onUndo: () => void;
  onRedo: () => void;
  masterVolume: number;
  onMasterVolumeChange: (volume: number) => void;
}

/** Memoised: the editor re-renders as the tracks scroll and when a trim drag starts or ends, which leaves the toolbar as it is. */
export const TimelineToolbar = memo(function TimelineToolbar(props: TimelineToolbarProps) {
  const percent = Math.round(props.masterVolume * 100);
  return (
    <div className="flex flex-wrap items-center gap-2">
      <div role="group" aria-label="Timeline edit modes" className="flex gap-1">
        {MODES.map(({ mode, label, icon }) => (
          <IconButton
            key={mode}
            label={label}
            title={label}
            icon={icon}
            pressed={props.editMode === mode}
            tone={props.editMode === mode ? "primary" : "default"}
            onClick={() => props.onEditModeChange(props.editMode === mode ? null : mode)}
          />
        ))}
      </div>
      {props.showDelete ? (
        <IconButton
          label="Delete selected clip"
          title="Delete selected clip"
          icon="trash"
          tone="danger"
          disabled={props.deleteDisabled}
          onClick={props.onDelete}
        />
      ) : null}
      <UndoRedoGroup
        canUndo={props.canUndo}
        canRedo={props.canRedo}
        onUndo={props.onUndo}
        onRedo={props.onRedo}
        label="Timeline undo and redo"
        tooltip={TIMELINE_UNDO_TOOLTIP}
      />
      <label className="flex items-center gap-2 text-xs text-text-muted">
        <span>Master ({percent}%)</span>
        <input
          type="range"
          min={0}
          max={100}
          step={1}
          aria-label="Master volume"
          value={percent}
          onChange={(event) => {
            const value = Number(event.target.value);
            if (Number.isFinite(value)) props.onMasterVolumeChange(Math.min(1, Math.max(0, value / 100)));
          }}
        />
      </label>
    </div>
  );
});
