import { primaryButtonStyle, secondaryButtonStyle } from "../controls";
import { ModalDialog } from "../store";
import { downloadPercent, type DownloadProgress } from "./progress";

export type UpdateBlockReason = "export" | "unsaved";

export function UpdateAvailableDialog({
  version,
  notes,
  onLater,
  onUpdateNow,
}: {
  version: string;
  notes: string;
  onLater: () => void;
  onUpdateNow: () => void;
}) {
  return (
    <ModalDialog
      label="Update available"
      title="Update available"
      actions={
        <>
          <button type="button" className={secondaryButtonStyle()} onClick={onLater}>
            Later
          </button>
          <button type="button" className={primaryButtonStyle()} onClick={onUpdateNow}>
            Update now
          </button>
        </>
      }
    >
      <p>Tessavolta {version} is ready to install.</p>
      {notes !== "" ? (
        <pre
          aria-label="Release notes"
          className="max-h-40 overflow-auto rounded-lg border border-border bg-bg p-3 font-sans text-xs break-words whitespace-pre-wrap text-text"
        >
          {notes}
        </pre>
      ) : null}
    </ModalDialog>
  );
}

export function blockedText(reason: UpdateBlockReason, projectName: string | null): string {
  if (reason === "export") {
    return "Wait for the export to finish or cancel it on the Export tab before installing an update.";
  }
  return projectName
    ? `Save changes to ${projectName} before installing an update.`
    : "Save changes before installing an update.";
}

export function UpdateBlockedDialog({
  reason,
  projectName,
  saving,
  onCancel,
  onDontSave,
  onSave,
}: {
  reason: UpdateBlockReason;
  projectName: string | null;
  saving: boolean;
  onCancel: () => void;
  onDontSave: () => void;
  onSave: () => void;
}) {
  return (
    <ModalDialog
      label="Update blocked"
      title="Update blocked"
      actions={
        <>
          <button type="button" className={secondaryButtonStyle()} disabled={saving} onClick={onCancel}>
            Cancel update
          </button>
          {reason === "unsaved" ? (
            <>
              <button type="button" className={secondaryButtonStyle()} disabled={saving} onClick={onDontSave}>
                Don't Save
              </button>
              <button type="button" className={primaryButtonStyle()} disabled={saving} onClick={onSave}>
                {saving ? "Saving…" : "Save"}
              </button>
            </>
          ) : null}
        </>
      }
    >
      <p>{blockedText(reason, projectName)}</p>
    </ModalDialog>
  );
}

export function UpdateProgressDialog({ version, progress }: { version: string; progress: DownloadProgress }) {
  const percent = downloadPercent(progress);
  return (
    <ModalDialog label="Update progress" title="Installing update" actions={null}>
      <p>Downloading Tessavolta {version}. The app will relaunch when the install finishes.</p>
      <p role="status">{percent === null ? "Downloading update…" : `Downloading update… ${percent}%`}</p>
      <div
        role="progressbar"
        aria-label="Download progress"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent ?? undefined}
        className="h-2 w-full overflow-hidden rounded-full bg-surface-raised"
      >
        <div
          data-pulsing={percent === null ? "true" : undefined}
          className={`h-full rounded-full bg-primary ${percent === null ? "w-1/3 animate-pulse" : ""}`}
          style={percent === null ? undefined : { width: `${percent}%` }}
        />
      </div>
    </ModalDialog>
  );
}
