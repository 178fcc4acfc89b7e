import { useEffect, useId, useRef, type ReactNode } from "react";

export interface ModalDialogProps {
  /** Accessible name of the dialog. */
  label: string;
  title: ReactNode;
  children?: ReactNode;
  /** Right-aligned buttons. */
  actions: ReactNode;
  widthClass?: string | undefined;
}

/** A modal dialog centred over the window, which is dimmed to 60 % black. */
export function ModalDialog({ label, title, children, actions, widthClass = "max-w-md" }: ModalDialogProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Keep keyboard focus inside the dialog unless a field claimed it already.
    const node = panel.current;
    if (node && !node.contains(document.activeElement)) node.focus();
  }, []);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        className={`w-full ${widthClass} rounded-xl border border-border bg-surface p-5 text-text shadow-2xl outline-none`}
      >
        <h2 id={titleId} className="text-lg font-semibold">
          {title}
        </h2>
        {children ? <div className="mt-2 space-y-3 text-sm text-text-muted">{children}</div> : null}
        <div className="mt-5 flex justify-end gap-2">{actions}</div>
      </div>
    </div>
  );
}
