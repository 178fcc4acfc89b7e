import { useId, useState } from "react";
import { neutralButtonStyle, primaryButtonStyle, secondaryButtonStyle } from "../controls/buttonStyles";
import { MediaImportStorageChoice } from "../controls/MediaImportStorageChoice";
import type { MediaStorage } from "../project/types";
import { dialogExtensionsFor, type MediaImportTarget } from "./mediaKinds";

export type MediaSourceType = "folder" | "files";

/** What the user chose to import. */
export interface AddMediaSelection {
  sourceType: MediaSourceType;
  sourcePaths: string[];
  storage: MediaStorage;
}

export interface AddMediaDialogProps {
  target: MediaImportTarget;
  /** Accessible name of the dialog; its heading when absent. */
  label?: string;
  defaultStorage: MediaStorage;
  submitting?: boolean;
  onPickFolder: () => Promise<string | null | undefined>;
  /** Opens the open dialog for several files with the given extensions. */
  onPickFiles: (extensions: string[]) => Promise<string[] | null | undefined>;
  onImport: (selection: AddMediaSelection) => void;
  onCancel: () => void;
}

interface ChosenSource {
  sourceType: MediaSourceType;
  sourcePaths: string[];
}

function describeSource(source: ChosenSource): string {
  if (source.sourceType === "folder") return `Folder: ${source.sourcePaths[0]}`;
  const n = source.sourcePaths.length;
  return `${n} file${n === 1 ? "" : "s"} selected`;
}

export function AddMediaDialog({
  target,
  label,
  defaultStorage,
  submitting = false,
  onPickFolder,
  onPickFiles,
  onImport,
  onCancel,
}: AddMediaDialogProps) {
  const titleId = useId();
  const [source, setSource] = useState<ChosenSource | null>(null);
  const [storage, setStorage] = useState<MediaStorage>(defaultStorage);
  const title = target === "audio" ? "Add audio files" : "Add visual files";

  const choose = (next: ChosenSource) => {
    setSource(next);
    setStorage(defaultStorage);
  };

  const pickFolder = async () => {
    const folder = await onPickFolder();
    if (folder) choose({ sourceType: "folder", sourcePaths: [folder] });
  };

  const pickFiles = async () => {
    const files = await onPickFiles(dialogExtensionsFor(target));
    if (files && files.length > 0) choose({ sourceType: "files", sourcePaths: files });
  };

  const back = () => {
    setSource(null);
    setStorage(defaultStorage);
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={label === undefined ? titleId : undefined}
        aria-label={label}
        className="flex w-full max-w-lg flex-col gap-4 rounded-xl border border-border bg-surface p-5 text-text shadow-xl"
      >
        <h2 id={titleId} className="text-lg font-semibold">
          {title}
        </h2>
        <p className="text-sm text-text-muted">
          Choose a folder or specific files, then decide whether to reference them in place or copy them into the
          project folder.
        </p>
        {source === null ? (
          <div className="flex gap-2">
            <button
              type="button"
              className={neutralButtonStyle()}
              disabled={submitting}
              onClick={() => void pickFolder()}
            >
              Add folder
            </button>
            <button
              type="button"
              className={neutralButtonStyle()}
              disabled={submitting}
              onClick={() => void pickFiles()}
            >
              Add specific files
            </button>
          </div>
        ) : (
          <div className="flex flex-col gap-3">
            <p className="break-all text-sm">{describeSource(source)}</p>
            <MediaImportStorageChoice
              name="add-media-storage"
              value={storage}
              onChange={setStorage}
              disabled={submitting}
            />
          </div>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" className={secondaryButtonStyle()} disabled={submitting} onClick={onCancel}>
            Cancel
          </button>
          {source !== null ? (
            <>
              <button type="button" className={neutralButtonStyle()} disabled={submitting} onClick={back}>
                Back
              </button>
              <button
                type="button"
                className={primaryButtonStyle()}
                disabled={submitting}
                onClick={() =>
                  onImport({ sourceType: source.sourceType, sourcePaths: [...source.sourcePaths], storage })
                }
              >
                {submitting ? "Importing…" : "Import"}
              </button>
            </>
          ) : null}
        </div>
      </div>
    </div>
  );
}
