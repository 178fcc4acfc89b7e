import { AfterRemoveVisualChoice, CopiedFileDeleteChoice, secondaryButtonStyle, type AfterRemoveVisualMode } from "../../controls";
import { ModalDialog } from "../../store";
import { anyProjectCopy, removalTexts, type RemovalItem, type RemovalTrack } from "./removalTexts";

export interface ConfirmMediaRemovalDialogProps {
  track: RemovalTrack;
  items: readonly RemovalItem[];
  mode: AfterRemoveVisualMode;
  deleteCopiedFile: boolean;
  busy: boolean;
  onModeChange: (mode: AfterRemoveVisualMode) => void;
  onDeleteCopiedFileChange: (value: boolean) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmMediaRemovalDialog(props: ConfirmMediaRemovalDialogProps) {
  const texts = removalTexts(props.track, props.items);
  return (
    <ModalDialog
      label="Confirm media removal"
      title={texts.title}
      widthClass="max-w-lg"
      actions={
        <>
          <button type="button" className={secondaryButtonStyle()} disabled={props.busy} onClick={props.onCancel}>
            Cancel
          </button>
          <button
            type="button"
            disabled={props.busy}
            className="inline-flex items-center rounded-lg border border-red-500/70 px-3 py-1.5 text-sm font-medium text-red-300 hover:bg-red-500/10 disabled:opacity-50"
            onClick={props.onConfirm}
          >
            Remove
          </button>
        </>
      }
    >
      <p>{texts.body}</p>
      {texts.afterRemovalLegend !== null ? (
        <AfterRemoveVisualChoice
          name="remove-media-after"
          legend={texts.afterRemovalLegend}
          visualLabel={texts.visualLabel}
          value={props.mode}
          onChange={props.onModeChange}
        />
      ) : null}
      {anyProjectCopy(props.items) ? (
        <CopiedFileDeleteChoice
          name="remove-media-copied-delete"
          value={props.deleteCopiedFile}
          onChange={props.onDeleteCopiedFileChange}
        />
      ) : null}
    </ModalDialog>
  );
}
