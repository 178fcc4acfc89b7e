import { secondaryButtonStyle } from "../controls";
import { pick, useProjectStore } from "../store";

export function ErrorBanner({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  return (
    <div
      role="alert"
      className="flex items-start justify-between gap-3 rounded-lg border border-red-500/60 bg-red-500/10 px-4 py-3 text-sm text-red-200"
    >
      <p className="min-w-0 break-words">{message}</p>
      <button type="button" className={secondaryButtonStyle("sm")} onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}

export function LastErrorBanner() {
  const { lastError, dismissError } = useProjectStore(pick("lastError", "dismissError"));
  if (!lastError) return null;
  return <ErrorBanner message={lastError.message} onDismiss={dismissError} />;
}
