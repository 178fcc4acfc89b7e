import { ConfirmDialog, secondaryButtonStyle } from "../../controls";
import type { ImageSortKey, SortDirection } from "../../timeline/ops/types";

export interface SortRequest {
  sortBy: ImageSortKey;
  direction: SortDirection;
}

const SORTS: ReadonlyArray<SortRequest & { label: string; description: string }> = [
  { sortBy: "filename", direction: "asc", label: "Filename A→Z", description: "filename (A→Z)" },
  { sortBy: "filename", direction: "desc", label: "Filename Z→A", description: "filename (Z→A)" },
  { sortBy: "tag", direction: "asc", label: "Tag A→Z", description: "tag (A→Z, untagged last)" },
  { sortBy: "tag", direction: "desc", label: "Tag Z→A", description: "tag (Z→A, untagged first)" },
];

export function sortDescription(sort: SortRequest): string {
  return SORTS.find((s) => s.sortBy === sort.sortBy && s.direction === sort.direction)?.description ?? "";
}

export function SortButtons({ disabled, onSort }: { disabled: boolean; onSort: (sort: SortRequest) => void }) {
  return (
    <div className="flex flex-wrap items-center gap-1 text-sm">
      <span>Sort</span>
      {SORTS.map((s) => (
        <button
          key={s.label}
          type="button"
          className={secondaryButtonStyle("sm")}
          disabled={disabled}
          onClick={() => onSort({ sortBy: s.sortBy, direction: s.direction })}
        >
          {s.label}
        </button>
      ))}
    </div>
  );
}

export function ConfirmSortDialog({
  sort,
  onConfirm,
  onCancel,
}: {
  sort: SortRequest;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <ConfirmDialog
      label="Confirm photo sort"
      title="Reorder timeline photos?"
      confirmLabel="Sort"
      tone="caution"
      onConfirm={onConfirm}
      onCancel={onCancel}
    >
      <p>Sorting by {sortDescription(sort)} will change the order of slides in the timeline.</p>
    </ConfirmDialog>
  );
}
