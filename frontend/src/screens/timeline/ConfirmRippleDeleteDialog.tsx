import { AfterRemoveVisualChoice, secondaryButtonStyle, type AfterRemoveVisualMode } from "../../controls";
import { ModalDialog } from "../../store";

export interface ConfirmRippleDeleteDialogProps {
  clipLabel: string;
  description?: string;
  /** Null for a song clip: removing a song has no choice to make. */
  imageDeleteMode: AfterRemoveVisualMode | null;
  onImageDeleteModeChange: (mode: AfterRemoveVisualMode) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

const deleteStyle =
  "inline-flex items-center justify-center rounded-lg border border-red-500/70 bg-red-500/10 px-3 py-1.5 text-sm font-medium text-red-300 hover:bg-red-500/20";

export function ConfirmRippleDeleteDialog(props: ConfirmRippleDeleteDialogProps) {
  return (
    <ModalDialog
      label="Confirm ripple delete"
      title="Delete clip?"
      actions={
        <>
          <button type="button" className={secondaryButtonStyle()} onClick={props.onCancel}>
            Cancel
          </button>
          <button type="button" className={deleteStyle} onClick={props.onConfirm}>
            Delete
          </button>
        </>
      }
    >
      <p>Remove {props.clipLabel} from the timeline.</p>
      {props.description ? <p>{props.description}</p> : null}
      {props.imageDeleteMode === null ? (
        <p>Remaining photos stretch to match the shorter music track.</p>
      ) : (
        <AfterRemoveVisualChoice value={props.imageDeleteMode} onChange={props.onImageDeleteModeChange} />
      )}
    </ModalDialog>
  );
}
