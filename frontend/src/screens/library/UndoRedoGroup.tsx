import { IconButton } from "../../controls";

export interface UndoRedoGroupProps {
  canUndo: boolean;
  canRedo: boolean;
  onUndo: () => void;
  onRedo: () => void;
  label: string;
  tooltip: string;
}

export function UndoRedoGroup({ canUndo, canRedo, onUndo, onRedo, label, tooltip }: UndoRedoGroupProps) {
  return (
    <div role="group" aria-label={label} title={tooltip} className="flex gap-1">
      <IconButton label="Undo" icon="undo" disabled={!canUndo} onClick={onUndo} />
      <IconButton label="Redo" icon="redo" disabled={!canRedo} onClick={onRedo} />
    </div>
  );
}
