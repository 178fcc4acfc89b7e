import { useState } from "react";
import { ConfirmDialog, secondaryButtonStyle } from "../../controls";

export interface CreateProjectDialogProps {
  submitting: boolean;
  error: string | null;
  pickFolder: () => Promise<string | null>;
  onCreate: (name: string, location: string) => void;
  onCancel: () => void;
}

export function CreateProjectDialog({ submitting, error, pickFolder, onCreate, onCancel }: CreateProjectDialogProps) {
  const [name, setName] = useState("");
  const [location, setLocation] = useState<string | null>(null);
  const canCreate = name.trim() !== "" && location !== null && !submitting;

  const chooseFolder = async () => {
    const folder = await pickFolder();
    if (folder !== null) setLocation(folder);
  };

  return (
    <ConfirmDialog
      label="Create project"
      title="Create project"
      confirmLabel={submitting ? "Creating…" : "Create"}
      busy={submitting}
      canConfirm={canCreate}
      onConfirm={() => location !== null && onCreate(name, location)}
      onCancel={onCancel}
    >
      <p>Name your project and choose where its folder should be created.</p>
      <form
        className="space-y-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (canCreate && location !== null) onCreate(name, location);
        }}
      >
        <label className="block">
          <span className="mb-1 block text-text">Project name</span>
          <input
            type="text"
            autoFocus
            value={name}
            disabled={submitting}
            onChange={(event) => setName(event.target.value)}
            className="w-full rounded-md border border-border bg-bg px-2 py-1.5 text-text"
          />
        </label>
        <fieldset className="space-y-1">
          <legend className="mb-1 text-text">Project location</legend>
          <div className="flex items-center gap-2">
            <button
              type="button"
              className={`${secondaryButtonStyle("sm")} shrink-0 whitespace-nowrap`}
              disabled={submitting}
              onClick={() => void chooseFolder()}
            >
              Select parent folder
            </button>
            <span className="min-w-0 truncate font-mono text-xs" title={location ?? undefined}>
              {location ?? "No folder selected"}
            </span>
          </div>
          <p className="text-xs">A new folder will be created inside the location you choose.</p>
        </fieldset>
      </form>
      {error ? (
        <div role="alert" className="rounded-md border border-red-500/60 bg-red-500/10 px-3 py-2 text-red-300">
          {error}
        </div>
      ) : null}
    </ConfirmDialog>
  );
}
