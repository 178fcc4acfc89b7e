import { ConfirmDialog } from "../../controls";

export function FillCanvasConfirmDialog({ onConfirm, onCancel }: { onConfirm: () => void; onCancel: () => void }) {
  return (
    <ConfirmDialog
      label="Confirm fill canvas with active crop"
      title="Remove crop mask?"
      confirmLabel="Fill canvas"
      tone="caution"
      raised
      onConfirm={onConfirm}
      onCancel={onCancel}
    >
      <p>Fill canvas will remove the active crop mask and scale the image to cover the canvas.</p>
    </ConfirmDialog>
  );
}
