import { primaryButtonStyle, secondaryButtonStyle } from "../../controls";
import { ModalDialog } from "../../store";

/** Asks before a "Pause music" change re-splits the other clips; drawn above the inspector. */
export function PauseMusicRebalanceDialog({ onConfirm, onCancel }: { onConfirm: () => void; onCancel: () => void }) {
  return (
    <div className="relative z-[60]">
      <ModalDialog
        label="Confirm pause music change"
        title="Rebalance slide durations?"
        actions={
          <>
            <button type="button" className={secondaryButtonStyle()} onClick={onCancel}>
              Cancel
            </button>
            <button type="button" className={primaryButtonStyle()} onClick={onConfirm}>
              Apply
            </button>
          </>
        }
      >
        <p>Changing pause music will re-even-split durations for the other visual clips on the timeline.</p>
      </ModalDialog>
    </div>
  );
}
