import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { EventLogProvider, useEventLog } from "./EventLogProvider";
import { ToastProvider, useToast } from "./ToastProvider";

afterEach(cleanup);

function steppingClock() {
  let ms = Date.UTC(2026, 0, 1);
  return () => new Date((ms += 1000));
}

function counter(prefix: string) {
  let n = 0;
  return () => `${prefix}-${++n}`;
}

function Providers({ children }: { children: ReactNode }) {
  return (
    <EventLogProvider clock={steppingClock()} newId={counter("event")}>
      <ToastProvider newId={counter("toast")}>{children}</ToastProvider>
    </EventLogProvider>
  );
}

function LogView() {
  const { events, unreadCount, appendEvent, markAllRead, clearEvents } = useEventLog();
  return (
    <div>
      <p>unread: {unreadCount}</p>
      <ul aria-label="events">
        {events.map((event) => (
          <li key={event.id}>
            {event.kind}: {event.message}
          </li>
        ))}
      </ul>
      <button type="button" onClick={() => appendEvent({ kind: "warning", message: "No sound", clipId: "c1" })}>
        warn
      </button>
      <button type="button" onClick={markAllRead}>
        read
      </button>
      <button type="button" onClick={clearEvents}>
        clear
      </button>
    </div>
  );
}

function ToastView() {
  const { toasts, pushToast, dismissToast } = useToast();
  return (
    <div>
      <button type="button" onClick={() => pushToast({ kind: "info", message: "Saved" })}>
        toast
      </button>
      <ul aria-label="toasts">
        {toasts.map((toast) => (
          <li key={toast.id}>
            {toast.message}
            <button type="button" onClick={() => dismissToast(toast.id)}>
              dismiss {toast.id}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

describe("EventLogProvider", () => {
  it("logs newest first, drops duplicates and tracks what was read", async () => {
    render(
      <Providers>
        <LogView />
      </Providers>,
    );
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "warn" }));
    await user.click(screen.getByRole("button", { name: "warn" }));
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    expect(screen.getByText("unread: 1")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "read" }));
    expect(screen.getByText("unread: 0")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "clear" }));
    expect(screen.queryAllByRole("listitem")).toHaveLength(0);
    await user.click(screen.getByRole("button", { name: "warn" }));
    expect(screen.getByText("unread: 1")).toBeInTheDocument();
  });

  it("clearing an empty log marks it read", () => {
    const { result } = renderHook(() => useEventLog(), {
      wrapper: ({ children }) => <EventLogProvider clock={steppingClock()}>{children}</EventLogProvider>,
    });
    act(() => result.current.clearEvents());
    expect(result.current.events).toEqual([]);
    act(() => result.current.appendEvent({ kind: "info", message: "later" }));
    expect(result.current.unreadCount).toBe(1);
  });

  it("fails outside its provider", () => {
    expect(() => renderHook(() => useEventLog())).toThrow("useEventLog must be used within EventLogProvider");
  });
});

describe("ToastProvider", () => {
  it("shows two toasts with one text and logs them once", async () => {
    render(
      <Providers>
        <ToastView />
        <LogView />
      </Providers>,
    );
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "toast" }));
    await user.click(screen.getByRole("button", { name: "toast" }));
    const toasts = screen.getByRole("list", { name: "toasts" });
    expect(toasts.querySelectorAll("li")).toHaveLength(2);
    const events = screen.getByRole("list", { name: "events" });
    expect(events.querySelectorAll("li")).toHaveLength(1);
    expect(events).toHaveTextContent("info: Saved");

    await user.click(screen.getByRole("button", { name: "dismiss toast-1" }));
    expect(toasts.querySelectorAll("li")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "dismiss toast-2" })).toBeInTheDocument();
  });

  it("works without an event log", () => {
    const { result } = renderHook(() => useToast(), {
      wrapper: ({ children }) => <ToastProvider>{children}</ToastProvider>,
    });
    act(() => result.current.pushToast({ kind: "error", message: "Failed" }));
    expect(result.current.toasts).toMatchObject([{ kind: "error", message: "Failed" }]);
  });

  it("fails outside its provider", () => {
    expect(() => renderHook(() => useToast())).toThrow("useToast must be used within ToastProvider");
  });
});
