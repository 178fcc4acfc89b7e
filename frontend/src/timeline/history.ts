// Undo and redo of timeline edits and master-volume changes: two stacks of
// whole-timeline snapshots.
import type { Timeline } from "../project/types";
import type { TimelineOp } from "./ops/types";

export const HISTORY_LIMIT = 50;

export interface HistoryAction {
  type: TimelineOp["type"] | "set_master_volume";
  clipId: string | null;
}

export interface HistoryEntry {
  timeline: Timeline;
  masterVolume: number;
  action: HistoryAction;
}

export interface TimelineHistory {
  past: HistoryEntry[];
  future: HistoryEntry[];
}

export const emptyTimelineHistory = (): TimelineHistory => ({ past: [], future: [] });

const COALESCING_TYPES: ReadonlySet<string> = new Set(["set_song_gain", "set_clip_volume"]);

export function canUndo(history: TimelineHistory): boolean {
  return history.past.length > 0;
}

export function canRedo(history: TimelineHistory): boolean {
  return history.future.length > 0;
}

function clipIdOf(op: TimelineOp): string | null {
  return "clipId" in op && typeof op.clipId === "string" ? op.clipId : null;
}

function withoutFuture(history: TimelineHistory): TimelineHistory {
  return history.future.length === 0 ? history : { past: history.past, future: [] };
}

function pushEntry(history: TimelineHistory, entry: HistoryEntry): TimelineHistory {
  return { past: [...history.past, entry].slice(-HISTORY_LIMIT), future: [] };
}

/** Records the state before an accepted operation; repeated gain or volume changes of one clip make one step. */
export function pushTimelineHistory(
  history: TimelineHistory,
  timelineBefore: Timeline,
  masterVolumeBefore: number,
  op: TimelineOp,
): TimelineHistory {
  const clipId = clipIdOf(op);
  const last = history.past[history.past.length - 1];
  if (
    COALESCING_TYPES.has(op.type) &&
    last &&
    last.action.type === op.type &&
    clipId !== null &&
    last.action.clipId === clipId
  ) {
    return withoutFuture(history);
  }
  return pushEntry(history, {
    // No operation changes a timeline in place (the operations' property
    // test runs them on frozen timelines), so the entry keeps the value
    // itself: a copy of a long timeline cost more than the rest of an edit.
    timeline: timelineBefore,
    masterVolume: masterVolumeBefore,
    action: { type: op.type, clipId },
  });
}

export function pushMasterVolumeHistory(
  history: TimelineHistory,
  timeline: Timeline,
  masterVolumeBefore: number,
): TimelineHistory {
  const last = history.past[history.past.length - 1];
  if (last?.action.type === "set_master_volume") return withoutFuture(history);
  return pushEntry(history, {
    timeline,
    masterVolume: masterVolumeBefore,
    action: { type: "set_master_volume", clipId: null },
  });
}

export interface HistoryMove {
  entry: HistoryEntry;
  history: TimelineHistory;
}

export function undoTimelineHistory(
  history: TimelineHistory,
  timeline: Timeline,
  masterVolume: number,
): HistoryMove | undefined {
  const entry = history.past[history.past.length - 1];
  if (!entry) return undefined;
  return {
    entry,
    history: {
      past: history.past.slice(0, -1),
      future: [{ timeline, masterVolume, action: entry.action }, ...history.future],
    },
  };
}

export function redoTimelineHistory(
  history: TimelineHistory,
  timeline: Timeline,
  masterVolume: number,
): HistoryMove | undefined {
  const entry = history.future[0];
  if (!entry) return undefined;
  return {
    entry,
    history: {
      past: [...history.past, { timeline, masterVolume, action: entry.action }].slice(-HISTORY_LIMIT),
      future: history.future.slice(1),
    },
  };
}
