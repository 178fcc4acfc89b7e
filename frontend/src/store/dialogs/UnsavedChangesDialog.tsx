import { ConfirmDialog, neutralButtonStyle } from "../../controls";
import { unsavedChangesPrompt, type UnsavedChangesIntent } from "../../project";

export interface UnsavedChangesDialogProps {
  projectName: string | null;
  intent: UnsavedChangesIntent;
  isSaving?: boolean;
  onSave: () => void;
  onDiscard: () => void;
  onCancel: () => void;
}

export function UnsavedChangesDialog({
  projectName,
  intent,
  isSaving = false,
  onSave,
  onDiscard,
  onCancel,
}: UnsavedChangesDialogProps) {
  return (
    <ConfirmDialog
      label="Unsaved changes"
      title="Unsaved changes"
      confirmLabel={isSaving ? "Saving…" : "Save"}
      busy={isSaving}
      onConfirm={onSave}
      onCancel={onCancel}
      otherActions={
        <button type="button" className={neutralButtonStyle()} disabled={isSaving} onClick={onDiscard}>
          Don't Save
        </button>
      }
    >
      <p>{unsavedChangesPrompt(intent, projectName)}</p>
    </ConfirmDialog>
  );
}
