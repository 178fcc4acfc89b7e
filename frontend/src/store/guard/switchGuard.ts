// The switch guard: leaving the open project (new, open, close, quit) waits
// for a running export to end, and asks first when there is unsaved work.
// It keeps the action that waits for the answer; the question itself is
// shown by whoever asked for the switch.
import type { ExportExecutionState } from "../../export";
import type { StoreCell } from "../storeState";
import type { UnsavedChangesIntent } from "../types";

export interface UnsavedQuestion {
  intent: UnsavedChangesIntent;
  projectName: string | null;
}

/** What became of a request to leave the open project. */
export type SwitchDecision =
  { kind: "started" } | { kind: "export_in_progress" } | { kind: "unsaved"; question: UnsavedQuestion };

type SwitchAction = () => Promise<void> | void;

export class SwitchGuard {
  private pendingAction: SwitchAction | null = null;
  private answering = false;
  private closeAllowance = false;

  constructor(
    private readonly cell: StoreCell,
    /** Called while a question is open, so no autosave lands under it. */
    private readonly pauseAutosave: () => void,
  ) {}

  // ---- what the guard watches ---------------------------------------------

  hasUnsavedChanges = (): boolean => {
    const { snapshot, pendingDrafts } = this.cell.get();
    return snapshot.project !== null && (snapshot.isDirty || pendingDrafts > 0);
  };

  isExportInProgress = (): boolean => this.cell.get().exportCount > 0;

  shouldBlockAppClose = (): boolean => this.isExportInProgress() || this.hasUnsavedChanges();

  registerPendingDraft = (delta: 1 | -1): void => {
    this.cell.update({ pendingDrafts: Math.max(0, this.cell.get().pendingDrafts + delta) });
  };

  beginExport = (): void => {
    this.cell.update({ exportCount: this.cell.get().exportCount + 1 });
  };

  endExport = (): void => {
    this.cell.update({ exportCount: Math.max(0, this.cell.get().exportCount - 1) });
  };

  setExportExecutionState = (exportExecutionState: ExportExecutionState): void => {
    this.cell.update({ exportExecutionState });
  };

  // ---- the window's close -------------------------------------------------

  /** The next close request of the window goes through unasked. */
  allowAppClose(allowed: boolean): void {
    this.closeAllowance = allowed;
  }

  consumeAppCloseAllowance = (): boolean => {
    const allowed = this.closeAllowance;
    this.closeAllowance = false;
    return allowed;
  };

  // ---- a switch -----------------------------------------------------------

  /** Runs `action` now, or holds it until the unsaved-changes question is answered. */
  request(intent: UnsavedChangesIntent, action: SwitchAction): SwitchDecision {
    if (this.isExportInProgress()) return { kind: "export_in_progress" };
    if (!this.hasUnsavedChanges()) {
      this.run(action);
      return { kind: "started" };
    }
    this.pauseAutosave();
    this.pendingAction = action;
    return { kind: "unsaved", question: { intent, projectName: this.cell.snapshot.project?.name ?? null } };
  }

  get hasPendingSwitch(): boolean {
    return this.pendingAction !== null;
  }

  /** "Cancel": the project stays as it is. */
  cancel = (): void => {
    this.pendingAction = null;
  };

  /** "Don't Save": the drafts are dropped with the rest and the switch goes on. */
  discard = (): void => {
    const action = this.take();
    if (action) this.run(action);
  };

  /**
   * "Save": the switch goes on only when the save left nothing unsaved.
   * False when there was no question to answer, or an answer is under way.
   */
  saveThenContinue = async (save: () => Promise<void>): Promise<boolean> => {
    if (!this.pendingAction || this.answering) return false;
    this.answering = true;
    try {
      await save();
    } finally {
      this.answering = false;
    }
    const action = this.take();
    if (action && !this.hasUnsavedChanges()) this.run(action);
    return true;
  };

  private take(): SwitchAction | null {
    const action = this.pendingAction;
    this.pendingAction = null;
    return action;
  }

  /** A switch leaves no draft behind: the fields that held them belong to the project left. */
  private run(action: SwitchAction): void {
    if (this.cell.get().pendingDrafts !== 0) this.cell.update({ pendingDrafts: 0 });
    void action();
  }
}
