import { ModalDialog, primaryButtonStyle } from "../../controls";

export function ExportInProgressDialog({ onClose }: { onClose: () => void }) {
  return (
    <ModalDialog
      label="Export in progress"
      title="Export in progress"
      actions={
        <button type="button" className={primaryButtonStyle()} onClick={onClose}>
          OK
        </button>
      }
    >
      <p>Wait for the export to finish or cancel it on the Export tab before closing the project or leaving the app.</p>
    </ModalDialog>
  );
}
