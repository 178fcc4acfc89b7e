import { IconButton } from "../../controls";

export function DeleteSelectedBar({ count, onDelete }: { count: number; onDelete: () => void }) {
  const label = count > 0 ? `Delete selected (${count})` : "Delete selected";
  return (
    <div className="sticky top-0 z-10 flex items-center gap-2 bg-bg py-2">
      <IconButton
        label={label}
        icon="trash"
        tone="danger"
        showLabel
        disabled={count === 0}
        title={count === 0 ? "Select clips to delete" : undefined}
        onClick={onDelete}
      />
    </div>
  );
}
