import { neutralButtonStyle } from "../../controls";
import { libraryNoticeSeverity, libraryNoticesKey, type LibraryNotice } from "../../media";

export function MediaWarningsBanner({
  notices,
  dismissedKey,
  onDismiss,
}: {
  notices: readonly LibraryNotice[];
  dismissedKey: string | null;
  onDismiss: (key: string) => void;
}) {
  if (notices.length === 0) return null;
  const key = libraryNoticesKey(notices);
  if (key === dismissedKey) return null;
  const isError = notices.some((n) => libraryNoticeSeverity(n.kind) === "error");
  const title = isError ? "Media import error" : "Usable media missing";
  return (
    <div
      role="alert"
      aria-label={title}
      className={`flex flex-col gap-2 rounded-lg border p-3 text-sm ${
        isError ? "border-red-500/60 bg-red-500/10 text-red-200" : "border-amber-500/60 bg-amber-500/10 text-amber-100"
      }`}
    >
      <strong>{title}</strong>
      <ul className="list-disc pl-5">
        {notices.map((n) => (
          <li key={`${n.kind}:${n.message}`}>{n.message}</li>
        ))}
      </ul>
      <div>
        <button type="button" className={neutralButtonStyle("sm")} onClick={() => onDismiss(key)}>
          Dismiss
        </button>
      </div>
    </div>
  );
}
