import { secondaryButtonStyle, yellowButtonStyle } from "../../controls";
import { ModalDialog } from "../../store";

export function FillCanvasConfirmDialog({ onConfirm, onCancel }: { onConfirm: () => void; onCancel: () => void }) {
  return (
    <div className="relative z-[60]">
      <ModalDialog
        label="Confirm fill canvas with active crop"
        title="Remove crop mask?"
        actions={
          <>
            <button type="button" className={secondaryButtonStyle()} onClick={onCancel}>
              Cancel
            </button>
            <button type="button" className={yellowButtonStyle()} onClick={onConfirm}>
              Fill canvas
            </button>
          </>
        }
      >
        <p>Fill canvas will remove the active crop mask and scale the image to cover the canvas.</p>
      </ModalDialog>
    </div>
  );
}
