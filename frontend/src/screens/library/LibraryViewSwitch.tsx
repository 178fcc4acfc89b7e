import { IconButton } from "../../controls";
import type { LibraryView } from "../../project/types";
import { LIBRARY_VIEWS } from "./libraryViews";

export function LibraryViewSwitch({
  value,
  onChange,
  label,
}: {
  value: LibraryView;
  onChange: (view: LibraryView) => void;
  label: string;
}) {
  return (
    <div role="group" aria-label={label} className="flex gap-1">
      {LIBRARY_VIEWS.map((v) => (
        <IconButton
          key={v.view}
          label={`${v.label} view`}
          title={v.label}
          icon={v.icon}
          pressed={v.view === value}
          tone={v.view === value ? "primary" : "default"}
          onClick={() => onChange(v.view)}
        />
      ))}
    </div>
  );
}
