// The one published record of the store. Each slice has one writer (the
// manager named beside it); the cell only stores, tells the listeners, and
// runs the follow-ups of a changed snapshot in one place.
import type { ProjectStoreError } from "../project/types";
import type { RecentProject } from "../settings";
import type { TimelineHistory } from "../timeline";
import type { ExportExecutionState } from "../export";
import type { ProjectStoreSnapshot } from "./types";

export interface ProjectStoreState {
  /** The document (document manager), its path (project files), the import's progress (media import). */
  snapshot: ProjectStoreSnapshot;
  /** Project files. */
  recentProjects: RecentProject[];
  /** Document manager. */
  history: TimelineHistory;
  /** Switch guard: text fields holding an edit not yet committed. */
  pendingDrafts: number;
  /** Switch guard: exports running. */
  exportCount: number;
  /** Switch guard: what the export panel shows of the newest export. */
  exportExecutionState: ExportExecutionState;
}

export function ioError(message: string): ProjectStoreError {
  return { kind: "io_error", message };
}

export class StoreCell {
  private state: ProjectStoreState;
  private readonly listeners = new Set<() => void>();

  constructor(
    initial: ProjectStoreState,
    /** Runs before the listeners hear of a new snapshot. */
    private readonly onSnapshotChange: (previous: ProjectStoreSnapshot, next: ProjectStoreSnapshot) => void,
  ) {
    this.state = initial;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  get = (): ProjectStoreState => this.state;

  get snapshot(): ProjectStoreSnapshot {
    return this.state.snapshot;
  }

  update(patch: Partial<ProjectStoreState>): void {
    const previous = this.state.snapshot;
    this.state = { ...this.state, ...patch };
    if (this.state.snapshot !== previous) this.onSnapshotChange(previous, this.state.snapshot);
    for (const listener of [...this.listeners]) listener();
  }

  setSnapshot(snapshot: ProjectStoreSnapshot): void {
    this.update({ snapshot });
  }

  patchSnapshot(patch: Partial<ProjectStoreSnapshot>): void {
    this.setSnapshot({ ...this.state.snapshot, ...patch });
  }

  setError(error: ProjectStoreError): void {
    this.patchSnapshot({ lastError: error });
  }
}
