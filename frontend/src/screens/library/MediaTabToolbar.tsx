import type { ReactNode } from "react";
import { primaryButtonStyle } from "../../controls";

export interface MediaTabToolbarProps {
  title: string;
  description: string;
  addDisabled: boolean;
  onAdd: () => void;
  controls: ReactNode;
  clipCount: number;
  /** Whether the tab's content is scrolled down from its top. */
  scrolled: boolean;
}

export function MediaTabToolbar(props: MediaTabToolbarProps) {
  return (
    <div className="flex shrink-0 flex-col gap-2 border-b border-border bg-bg pt-1 pb-2">
      <div className="flex flex-wrap items-center gap-3">
        <h2 className="text-lg font-semibold">{props.title}</h2>
        <button type="button" className={primaryButtonStyle()} disabled={props.addDisabled} onClick={props.onAdd}>
          Add files
        </button>
        <span className="ml-auto text-sm text-text-muted">{props.clipCount} clips</span>
      </div>
      {props.scrolled ? null : <p className="text-sm text-text-muted">{props.description}</p>}
      <div className="flex flex-wrap items-center gap-3">{props.controls}</div>
    </div>
  );
}
