import { secondaryButtonStyle } from "../controls";
import { useToast, type Toast } from "../notices";

const kindStyle: Record<Toast["kind"], string> = {
  info: "border-border bg-surface-raised text-text",
  warning: "border-amber-500/60 bg-amber-950/90 text-amber-100",
  error: "border-red-500/60 bg-red-950/90 text-red-100",
};

export function ToastStack() {
  const { toasts, dismissToast } = useToast();
  if (toasts.length === 0) return null;
  return (
    // Part of the window's layout, not laid over it: toasts stay until
    // dismissed, and one floating over the footer would hide its controls.
    <div
      role="region"
      aria-label="Notifications"
      className="ml-auto flex max-h-[40vh] w-full max-w-[28rem] shrink-0 flex-col gap-2 overflow-y-auto px-4 pb-2"
    >
      {toasts.map((toast) => (
        <div
          key={toast.id}
          role={toast.kind === "info" ? "status" : "alert"}
          className={`flex items-start justify-between gap-3 rounded-lg border px-3 py-2 text-sm shadow-lg ${kindStyle[toast.kind]}`}
        >
          <p className="min-w-0 break-words">{toast.message}</p>
          <button type="button" className={secondaryButtonStyle("sm")} onClick={() => dismissToast(toast.id)}>
            Dismiss
          </button>
        </div>
      ))}
    </div>
  );
}
