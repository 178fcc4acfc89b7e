// The store's facade: it wires the managers to the one published state cell
// and answers the few requests that span two of them (leaving a project,
// quitting). Each lasting state has its manager:
//   the document and its history   document/documentManager.ts
//   the project's file on disk     files/projectFiles.ts
//   media import                   import/mediaImporter.ts
//   the switch guard               guard/switchGuard.ts
import { emptyTimelineHistory } from "../timeline";
import { errorMessageOf } from "../utils";
import type { ProjectStoreDeps } from "./deps";
import { DocumentManager } from "./document/documentManager";
import { ProjectFiles } from "./files/projectFiles";
import { SwitchGuard, type SwitchDecision } from "./guard/switchGuard";
import { MediaImporter } from "./import/mediaImporter";
import { StoreCell, ioError, type ProjectStoreState } from "./storeState";
import { EMPTY_SNAPSHOT, type ProjectStoreSnapshot } from "./types";

export class ProjectStoreController {
  private readonly cell: StoreCell;
  readonly document: DocumentManager;
  readonly files: ProjectFiles;
  readonly media: MediaImporter;
  readonly guard: SwitchGuard;

  constructor(
    private readonly deps: ProjectStoreDeps,
    initial: ProjectStoreSnapshot = EMPTY_SNAPSHOT,
  ) {
    this.cell = new StoreCell(
      {
        snapshot: initial,
        recentProjects: [],
        history: emptyTimelineHistory(),
        pendingDrafts: 0,
        exportCount: 0,
        exportExecutionState: { status: "idle" },
      },
      (previous, next) => this.snapshotChanged(previous, next),
    );
    this.document = new DocumentManager(this.cell, deps);
    this.files = new ProjectFiles(this.cell, deps, () => this.document.resetHistory());
    this.media = new MediaImporter(this.cell, deps, this.document);
    this.guard = new SwitchGuard(this.cell, this.files.stopAutosave);
    this.files.scheduleAutosave(initial);
  }

  // Thumbnails are drawn from the library and the timeline; any new snapshot may need saving.
  private snapshotChanged(previous: ProjectStoreSnapshot, next: ProjectStoreSnapshot): void {
    if (next.project?.library !== previous.project?.library || next.project?.timeline !== previous.project?.timeline) {
      this.deps.clearThumbnailCaches();
    }
    this.files.scheduleAutosave(next);
  }

  // ---- subscription ---------------------------------------------------

  subscribe = (listener: () => void): (() => void) => this.cell.subscribe(listener);

  getState = (): ProjectStoreState => this.cell.get();

  get snapshot(): ProjectStoreSnapshot {
    return this.cell.snapshot;
  }

  /** Loads the recent projects; the provider calls it once when it mounts. */
  async start(): Promise<void> {
    this.deps.clearThumbnailCaches();
    this.files.scheduleAutosave(this.cell.snapshot);
    await this.files.start();
  }

  dispose(): void {
    this.files.stopAutosave();
  }

  dismissError = (): void => {
    if (this.cell.snapshot.lastError !== null) this.cell.patchSnapshot({ lastError: null });
  };

  // ---- leaving the open project -----------------------------------------

  /** `openForm` shows the form that asks for the new project's name and place. */
  requestCreateNewProject = (openForm: () => void): SwitchDecision =>
    this.guard.request("open", () => {
      this.files.stopAutosave();
      openForm();
    });

  requestOpenProject = (): SwitchDecision => this.guard.request("open", () => this.files.pickAndOpen());

  requestOpenProjectAtPath = (path: string): SwitchDecision =>
    this.guard.request("open", () => this.files.captured(() => this.files.openPath(path, true)));

  requestCloseProject = (): SwitchDecision =>
    this.guard.request("closeProject", () => {
      this.files.stopAutosave();
      this.guard.setExportExecutionState({ status: "idle" });
      this.document.resetHistory();
      this.cell.setSnapshot(EMPTY_SNAPSHOT);
    });

  requestCloseApp = (): SwitchDecision =>
    this.guard.request("quit", async () => {
      this.guard.allowAppClose(true);
      try {
        await this.deps.destroyWindow();
      } catch (error) {
        this.guard.allowAppClose(false);
        this.cell.setError(ioError(errorMessageOf(error)));
      }
    });

  /** The "Save" answer to the unsaved-changes question. */
  saveThenContinue = (): Promise<boolean> => this.guard.saveThenContinue(this.files.saveProject);
}
