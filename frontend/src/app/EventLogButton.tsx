import { useState } from "react";
import { AppIcon, secondaryButtonStyle } from "../controls";
import { useEventLog, type EventLogEntry } from "../notices";

export function unreadBadgeText(count: number): string {
  return count > 99 ? "99+" : String(count);
}

export function unreadBadgeLabel(count: number): string {
  if (count > 99) return "99+ unread events";
  return count === 1 ? "1 unread event" : `${count} unread events`;
}

export function formatEventTime(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString();
}

const kindLabel: Record<EventLogEntry["kind"], { text: string; style: string }> = {
  error: { text: "Error", style: "text-red-400" },
  warning: { text: "Warning", style: "text-amber-400" },
  info: { text: "Info", style: "text-text-muted" },
};

export function EventLogButton() {
  const { events, unreadCount, markAllRead, clearEvents } = useEventLog();
  const [open, setOpen] = useState(false);

  const toggle = () => {
    if (!open) markAllRead();
    setOpen(!open);
  };

  return (
    <div className="relative">
      <button
        type="button"
        aria-label="Event log"
        title="Event log"
        aria-pressed={open}
        onClick={toggle}
        className={`${secondaryButtonStyle("sm")} relative`}
      >
        <AppIcon name="book" size={16} />
        {unreadCount > 0 ? (
          <span
            aria-label={unreadBadgeLabel(unreadCount)}
            className="absolute -top-2 -right-2 min-w-5 rounded-full bg-amber-500 px-1 text-center text-[10px] leading-5 font-semibold text-bg"
          >
            {unreadBadgeText(unreadCount)}
          </span>
        ) : null}
      </button>
      {open ? (
        <div
          role="dialog"
          aria-label="Event log"
          className="absolute right-0 bottom-full z-40 mb-2 w-[24rem] max-w-[24rem] rounded-lg border border-border bg-surface p-3 text-sm shadow-xl"
        >
          <div className="mb-2 flex items-center justify-between">
            <h2 className="font-semibold text-text">Event log</h2>
            <button
              type="button"
              className={`${secondaryButtonStyle("sm")} disabled:cursor-not-allowed disabled:opacity-50`}
              disabled={events.length === 0}
              onClick={clearEvents}
            >
              Clear
            </button>
          </div>
          {events.length === 0 ? (
            <p className="text-text-muted">No events yet.</p>
          ) : (
            <ul className="max-h-[18rem] space-y-2 overflow-y-auto">
              {events.map((event) => (
                <li key={event.id} className="rounded-md border border-border px-2 py-1.5">
                  <div className="flex justify-between gap-2 text-xs">
                    <span className={kindLabel[event.kind].style}>{kindLabel[event.kind].text}</span>
                    <time dateTime={event.createdAt} className="text-text-muted">
                      {formatEventTime(event.createdAt)}
                    </time>
                  </div>
                  <p className="mt-0.5 break-words text-text">{event.message}</p>
                  {event.details !== undefined ? (
                    <details className="mt-1 text-xs text-text-muted">
                      <summary className="cursor-pointer">Details</summary>
                      <pre className="mt-1 max-h-40 overflow-auto break-words whitespace-pre-wrap">{event.details}</pre>
                    </details>
                  ) : null}
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </div>
  );
}
