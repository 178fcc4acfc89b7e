import {
  AfterRemoveVisualChoice,
  ConfirmDialog,
  CopiedFileDeleteChoice,
  type AfterRemoveVisualMode,
} from "../../controls";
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
    <ConfirmDialog
      label="Confirm media removal"
      title={texts.title}
      widthClass="max-w-lg"
      confirmLabel="Remove"
      tone="danger"
      busy={props.busy}
      onConfirm={props.onConfirm}
      onCancel={props.onCancel}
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
    </ConfirmDialog>
  );
}
