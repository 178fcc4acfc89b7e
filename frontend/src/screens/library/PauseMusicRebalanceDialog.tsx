import { ConfirmDialog } from "../../controls";

/** Asks before a "Pause music" change re-splits the other clips; drawn above the inspector. */
export function PauseMusicRebalanceDialog({ onConfirm, onCancel }: { onConfirm: () => void; onCancel: () => void }) {
  return (
    <ConfirmDialog
      label="Confirm pause music change"
      title="Rebalance slide durations?"
      confirmLabel="Apply"
      raised
      onConfirm={onConfirm}
      onCancel={onCancel}
    >
      <p>Changing pause music will re-even-split durations for the other visual clips on the timeline.</p>
    </ConfirmDialog>
  );
}
