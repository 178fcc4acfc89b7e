// The event log as plain values: what the provider keeps, and how an event is
// appended. Entries are newest first.

export type NoticeKind = "info" | "warning" | "error";

export interface EventLogEntry {
  id: string;
  createdAt: string;
  kind: NoticeKind;
  message: string;
  clipId?: string;
  /** What a bug report needs beyond the message (a tool's own lines); shown folded. */
  details?: string;
}

export interface EventInput {
  kind: NoticeKind;
  message: string;
  clipId?: string;
  details?: string;
}

export interface EventLogState {
  entries: EventLogEntry[];
  /** Absent until the log is first read. */
  lastReadAt?: string;
}

export const MAX_EVENT_LOG_ENTRIES = 200;

export const emptyEventLog: EventLogState = Object.freeze({ entries: [] }) as EventLogState;

function eventKey(event: Pick<EventInput, "kind" | "message" | "clipId" | "details">): string {
  return `${event.kind}|${event.clipId ?? ""}|${event.message}|${event.details ?? ""}`;
}

/** Adds the event unless an identical one is still kept; keeps the newest 200. */
export function appendEventEntry(
  state: EventLogState,
  event: EventInput,
  createdAt: string,
  id: string,
): EventLogState {
  const key = eventKey(event);
  if (state.entries.some((entry) => eventKey(entry) === key)) return state;
  const entry: EventLogEntry = { id, createdAt, kind: event.kind, message: event.message };
  if (event.clipId !== undefined) entry.clipId = event.clipId;
  if (event.details !== undefined && event.details !== "") entry.details = event.details;
  return { ...state, entries: [entry, ...state.entries].slice(0, MAX_EVENT_LOG_ENTRIES) };
}

/** Entries newer than the last read, compared as ISO text; all of them before the first read. */
export function unreadEventCount(state: EventLogState): number {
  const { lastReadAt } = state;
  if (lastReadAt === undefined) return state.entries.length;
  return state.entries.filter((entry) => entry.createdAt > lastReadAt).length;
}
