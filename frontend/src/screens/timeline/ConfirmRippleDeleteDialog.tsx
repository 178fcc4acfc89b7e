import { AfterRemoveVisualChoice, ConfirmDialog, type AfterRemoveVisualMode } from "../../controls";

export interface ConfirmRippleDeleteDialogProps {
  clipLabel: string;
  description?: string;
  /** Null for a song clip: removing a song has no choice to make. */
  imageDeleteMode: AfterRemoveVisualMode | null;
  onImageDeleteModeChange: (mode: AfterRemoveVisualMode) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmRippleDeleteDialog(props: ConfirmRippleDeleteDialogProps) {
  return (
    <ConfirmDialog
      label="Confirm ripple delete"
      title="Delete clip?"
      confirmLabel="Delete"
      tone="danger"
      onConfirm={props.onConfirm}
      onCancel={props.onCancel}
    >
      <p>Remove {props.clipLabel} from the timeline.</p>
      {props.description ? <p>{props.description}</p> : null}
      {props.imageDeleteMode === null ? (
        <p>Remaining photos stretch to match the shorter music track.</p>
      ) : (
        <AfterRemoveVisualChoice value={props.imageDeleteMode} onChange={props.onImageDeleteModeChange} />
      )}
    </ConfirmDialog>
  );
}
