import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { randomId, systemClock, timestampOf } from "../project/ids";
import type { Clock, IdGenerator } from "../project/types";
import {
  appendEventEntry,
  emptyEventLog,
  unreadEventCount,
  type EventInput,
  type EventLogEntry,
  type EventLogState,
} from "./eventLog";

export interface EventLogValue {
  events: EventLogEntry[];
  unreadCount: number;
  appendEvent: (event: EventInput) => void;
  clearEvents: () => void;
  markAllRead: () => void;
}

const EventLogContext = createContext<EventLogValue | null>(null);

export interface EventLogProviderProps {
  children?: ReactNode;
  clock?: Clock;
  newId?: IdGenerator;
}

export function EventLogProvider({ children, clock = systemClock, newId = randomId }: EventLogProviderProps) {
  const [state, setState] = useState<EventLogState>(emptyEventLog);

  const appendEvent = useCallback(
    (event: EventInput) => {
      const createdAt = timestampOf(clock());
      const id = newId();
      setState((current) => appendEventEntry(current, event, createdAt, id));
    },
    [clock, newId],
  );

  const markAllRead = useCallback(() => {
    const now = timestampOf(clock());
    setState((current) => ({ ...current, lastReadAt: now }));
  }, [clock]);

  const clearEvents = useCallback(() => {
    const now = timestampOf(clock());
    setState({ entries: [], lastReadAt: now });
  }, [clock]);

  const value = useMemo<EventLogValue>(
    () => ({
      events: state.entries,
      unreadCount: unreadEventCount(state),
      appendEvent,
      clearEvents,
      markAllRead,
    }),
    [state, appendEvent, clearEvents, markAllRead],
  );

  return <EventLogContext.Provider value={value}>{children}</EventLogContext.Provider>;
}

export function useEventLog(): EventLogValue {
  const value = useContext(EventLogContext);
  if (!value) throw new Error("useEventLog must be used within EventLogProvider");
  return value;
}

/** The log when one is mounted, else null: for helpers that log only when they can. */
export function useOptionalEventLog(): EventLogValue | null {
  return useContext(EventLogContext);
}
