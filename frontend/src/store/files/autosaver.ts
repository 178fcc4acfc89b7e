import type { ProjectStoreSnapshot } from "../types";

export const AUTOSAVE_PERIOD_MS = 30_000;

/** A snapshot worth autosaving: an open project with a path and unsaved changes. */
export function isAutosaveEligible(snapshot: ProjectStoreSnapshot | null): boolean {
  return snapshot !== null && snapshot.project !== null && snapshot.filePath !== null && snapshot.isDirty;
}

/**
 * Saves the remembered snapshot once it has stayed unchanged for a whole
 * period. Every new snapshot restarts the period, so a stream of edits keeps
 * postponing the save; a tick that finds a save already running skips.
 */
export class Autosaver {
  private timer: ReturnType<typeof setInterval> | null = null;
  private remembered: ProjectStoreSnapshot | null = null;

  constructor(
    private readonly save: (snapshot: ProjectStoreSnapshot) => Promise<void>,
    private readonly isSaving: () => boolean,
    private readonly periodMs: number = AUTOSAVE_PERIOD_MS,
  ) {}

  schedule(snapshot: ProjectStoreSnapshot): void {
    this.stop();
    this.remembered = snapshot;
    if (isAutosaveEligible(snapshot)) {
      this.timer = setInterval(() => this.tick(), this.periodMs);
    }
  }

  stop(): void {
    if (this.timer !== null) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }

  get isRunning(): boolean {
    return this.timer !== null;
  }

  private tick(): void {
    const snapshot = this.remembered;
    if (snapshot === null) return;
    if (!isAutosaveEligible(snapshot)) {
      this.stop();
      return;
    }
    if (this.isSaving()) return;
    void this.save(snapshot);
  }
}
