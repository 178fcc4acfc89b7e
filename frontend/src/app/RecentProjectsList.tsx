import { useEffect, useRef, useState } from "react";
import { AppIcon, secondaryButtonStyle, yellowButtonStyle } from "../controls";
import { projectDeletionTarget } from "../project";
import type { RecentProject } from "../settings";
import { ModalDialog } from "../store";

const SHOWN_PATH_LENGTH = 56;

/** Paths longer than 56 characters keep their start and end around "…". */
export function shortenPathMiddle(path: string, max = SHOWN_PATH_LENGTH): string {
  if (path.length <= max) return path;
  const head = Math.max(12, Math.floor(max * 0.45));
  const tail = Math.max(12, max - head - 1);
  return `${path.slice(0, head)}…${path.slice(path.length - tail)}`;
}

export interface RecentProjectsListProps {
  entries: RecentProject[];
  onOpen: (path: string) => void;
  onRemove: (path: string) => void;
  onDeleteFromDisk: (path: string) => Promise<unknown>;
  onReveal: (path: string) => void;
}

type Confirm = { kind: "remove" | "delete"; entry: RecentProject } | null;

const dangerButton =
  "inline-flex items-center justify-center rounded-lg border border-red-500/70 bg-red-500/10 px-3 py-1.5 text-sm font-medium text-red-300 hover:bg-red-500/20 disabled:opacity-50";

export function RecentProjectsList({ entries, onOpen, onRemove, onDeleteFromDisk, onReveal }: RecentProjectsListProps) {
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<Confirm>(null);
  const [deleting, setDeleting] = useState(false);
  const menuOpen = menuFor !== null && entries.some((e) => e.filePath === menuFor);

  if (entries.length === 0) return null;

  const deletion = confirm?.kind === "delete" ? projectDeletionTarget(confirm.entry.filePath) : null;

  return (
    <section aria-labelledby="recent-projects-heading" className="w-full max-w-xl">
      <h2 id="recent-projects-heading" className="mb-2 text-sm font-semibold tracking-wide text-text-muted uppercase">
        Recent projects
      </h2>
      <ul className="divide-y divide-border rounded-lg border border-border bg-surface">
        {entries.map((entry) => (
          <li key={entry.filePath} className="flex items-center gap-2 px-2 py-1.5">
            <button
              type="button"
              aria-label={`Remove ${entry.name} from recent projects`}
              className="rounded p-1 text-text-muted hover:bg-surface-raised hover:text-text"
              onClick={() => setConfirm({ kind: "remove", entry })}
            >
              <AppIcon name="xmark" size={16} />
            </button>
            <button
              type="button"
              aria-label={`Open ${entry.name} at ${entry.filePath}`}
              className="min-w-0 flex-1 rounded px-2 py-1 text-left hover:bg-surface-raised"
              onClick={() => onOpen(entry.filePath)}
            >
              <span className="block truncate font-medium text-text">{entry.name}</span>
              <span className="block truncate font-mono text-xs text-text-muted" title={entry.filePath}>
                {shortenPathMiddle(entry.filePath)}
              </span>
            </button>
            <ActionsMenuButton
              entry={entry}
              open={menuOpen && menuFor === entry.filePath}
              onToggle={() => setMenuFor(menuFor === entry.filePath ? null : entry.filePath)}
              onClose={() => setMenuFor(null)}
              onReveal={() => {
                setMenuFor(null);
                onReveal(entry.filePath);
              }}
              onDelete={() => {
                setMenuFor(null);
                setConfirm({ kind: "delete", entry });
              }}
            />
          </li>
        ))}
      </ul>

      {confirm?.kind === "remove" ? (
        <ModalDialog
          label="Confirm remove recent project"
          title={`Remove “${confirm.entry.name}” from recent projects?`}
          actions={
            <>
              <button type="button" className={secondaryButtonStyle()} onClick={() => setConfirm(null)}>
                Cancel
              </button>
              <button
                type="button"
                className={yellowButtonStyle()}
                onClick={() => {
                  onRemove(confirm.entry.filePath);
                  setConfirm(null);
                }}
              >
                Remove
              </button>
            </>
          }
        >
          <p>
            The project files on disk are not changed. You can open the project again later from its saved location.
          </p>
        </ModalDialog>
      ) : null}

      {confirm?.kind === "delete" && deletion ? (
        <ModalDialog
          label="Confirm delete project"
          title={`Delete “${confirm.entry.name}” from disk?`}
          actions={
            <>
              <button
                type="button"
                className={secondaryButtonStyle()}
                disabled={deleting}
                onClick={() => setConfirm(null)}
              >
                Cancel
              </button>
              <button
                type="button"
                className={dangerButton}
                disabled={deleting}
                onClick={async () => {
                  setDeleting(true);
                  try {
                    await onDeleteFromDisk(confirm.entry.filePath);
                  } finally {
                    setDeleting(false);
                    setConfirm(null);
                  }
                }}
              >
                Delete from disk
              </button>
            </>
          }
        >
          <p>
            This permanently deletes the {deletion.kind === "bundle" ? "project folder" : "project file"} at{" "}
            {deletion.path}. This cannot be undone.
          </p>
          <p className="font-mono text-xs break-all text-text">{deletion.path}</p>
        </ModalDialog>
      ) : null}
    </section>
  );
}

interface ActionsMenuButtonProps {
  entry: RecentProject;
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  onReveal: () => void;
  onDelete: () => void;
}

function ActionsMenuButton({ entry, open, onToggle, onClose, onReveal, onDelete }: ActionsMenuButtonProps) {
  const button = useRef<HTMLButtonElement>(null);
  const [place, setPlace] = useState<{ top: number; right: number } | null>(null);

  useEffect(() => {
    if (!open || !button.current) return;
    const rect = button.current.getBoundingClientRect();
    setPlace({ top: rect.bottom + 4, right: window.innerWidth - rect.right });
  }, [open]);

  return (
    <>
      <button
        ref={button}
        type="button"
        aria-label={`More actions for ${entry.name}`}
        aria-expanded={open}
        aria-haspopup="menu"
        className="rounded px-2 py-1 text-text-muted hover:bg-surface-raised hover:text-text"
        onClick={onToggle}
      >
        ⋯
      </button>
      {open ? (
        <>
          <button
            type="button"
            aria-label="Close project actions menu"
            className="fixed inset-0 z-30 cursor-default bg-transparent"
            onClick={onClose}
          />
          <div
            role="menu"
            aria-label={`Actions for ${entry.name}`}
            className="fixed z-40 min-w-44 rounded-md border border-border bg-surface-raised py-1 text-sm shadow-xl"
            style={place ? { top: place.top, right: place.right } : undefined}
          >
            <button
              type="button"
              role="menuitem"
              className="block w-full px-3 py-1.5 text-left hover:bg-surface"
              onClick={onReveal}
            >
              Reveal on disk
            </button>
            <button
              type="button"
              role="menuitem"
              className="block w-full px-3 py-1.5 text-left text-red-300 hover:bg-surface"
              onClick={onDelete}
            >
              Delete from disk…
            </button>
          </div>
        </>
      ) : null}
    </>
  );
}
