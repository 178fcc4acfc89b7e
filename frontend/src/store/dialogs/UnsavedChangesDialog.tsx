import { primaryButtonStyle, secondaryButtonStyle, neutralButtonStyle } from "../../controls";
import { unsavedChangesPrompt, type UnsavedChangesIntent } from "../../project";
import { ModalDialog } from "./ModalDialog";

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
    <ModalDialog
      label="Unsaved changes"
      title="Unsaved changes"
      actions={
        <>
          <button type="button" className={secondaryButtonStyle()} disabled={isSaving} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className={neutralButtonStyle()} disabled={isSaving} onClick={onDiscard}>
            Don't Save
          </button>
          <button type="button" className={primaryButtonStyle()} disabled={isSaving} onClick={onSave}>
            {isSaving ? "Saving…" : "Save"}
          </button>
        </>
      }
    >
      <p>{unsavedChangesPrompt(intent, projectName)}</p>
    </ModalDialog>
  );
}
