import type { ReactNode } from "react";
import { dangerButtonStyle, primaryButtonStyle, secondaryButtonStyle, yellowButtonStyle } from "./buttonStyles";
import { ModalDialog } from "./ModalDialog";

/** How the confirming button looks: a plain step, one that rearranges the user's work, or one that removes. */
export type ConfirmTone = "primary" | "caution" | "danger";

const confirmStyles: Record<ConfirmTone, () => string> = {
  primary: primaryButtonStyle,
  caution: yellowButtonStyle,
  danger: dangerButtonStyle,
};

export interface ConfirmDialogProps {
  /** Accessible name of the dialog. */
  label: string;
  title: ReactNode;
  children?: ReactNode;
  confirmLabel: ReactNode;
  tone?: ConfirmTone;
  onConfirm: () => void;
  onCancel: () => void;
  /** While the step runs, neither button can be pressed again. */
  busy?: boolean;
  /** False while the dialog's own fields do not yet allow the step. */
  canConfirm?: boolean;
  /** Further buttons, placed between Cancel and the confirming button. */
  otherActions?: ReactNode;
  widthClass?: string;
  /** Drawn above another dialog (the inspector's) instead of beside it. */
  raised?: boolean;
}

/** A question with Cancel on the left and the step it asks about on the right. */
export function ConfirmDialog({
  label,
  title,
  children,
  confirmLabel,
  tone = "primary",
  onConfirm,
  onCancel,
  busy = false,
  canConfirm = true,
  otherActions,
  widthClass,
  raised = false,
}: ConfirmDialogProps) {
  const dialog = (
    <ModalDialog
      label={label}
      title={title}
      widthClass={widthClass}
      actions={
        <>
          <button type="button" className={secondaryButtonStyle()} disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          {otherActions}
          <button type="button" className={confirmStyles[tone]()} disabled={busy || !canConfirm} onClick={onConfirm}>
            {confirmLabel}
          </button>
        </>
      }
    >
      {children}
    </ModalDialog>
  );
  return raised ? <div className="relative z-[60]">{dialog}</div> : dialog;
}
