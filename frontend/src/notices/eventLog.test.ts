import { describe, expect, it } from "vitest";
import { appendEventEntry, emptyEventLog, unreadEventCount, type EventInput, type EventLogState } from "./eventLog";
import { at } from "../utils/at";

function appendAll(events: EventInput[], start: EventLogState = emptyEventLog): EventLogState {
  return events.reduce(
    (state, event, i) =>
      appendEventEntry(state, event, `2026-01-01T00:00:${String(i % 60).padStart(2, "0")}.000Z`, `id-${i}`),
    start,
  );
}

describe("appendEventEntry", () => {
  it.each([
    ["same kind, clip and message", { kind: "warning", message: "m", clipId: "c1" }, 1],
    ["another clip", { kind: "warning", message: "m", clipId: "c2" }, 2],
    ["another kind", { kind: "error", message: "m", clipId: "c1" }, 2],
    ["no clip", { kind: "warning", message: "m" }, 2],
  ] as const)("after a warning for clip c1, %s gives %i entries", (_, second, count) => {
    const state = appendAll([{ kind: "warning", message: "m", clipId: "c1" }, second]);
    expect(state.entries).toHaveLength(count);
  });

  it("keeps an event's details, and tells events apart by them", () => {
    const state = appendAll([
      { kind: "error", message: "m", details: "tool line 1" },
      { kind: "error", message: "m", details: "tool line 1" },
      { kind: "error", message: "m", details: "tool line 2" },
      { kind: "error", message: "m", details: "" },
    ]);
    expect(state.entries.map((entry) => entry.details)).toEqual([undefined, "tool line 2", "tool line 1"]);
  });

  it("counts an absent clip id as the empty text", () => {
    const state = appendAll([
      { kind: "info", message: "m" },
      { kind: "info", message: "m", clipId: "" },
    ]);
    expect(state.entries).toHaveLength(1);
  });

  it("keeps the older duplicate's place and time", () => {
    const first = appendEventEntry(emptyEventLog, { kind: "info", message: "a" }, "2026-01-01T00:00:00.000Z", "1");
    const second = appendEventEntry(first, { kind: "info", message: "b" }, "2026-01-01T00:00:01.000Z", "2");
    const again = appendEventEntry(second, { kind: "info", message: "a" }, "2026-01-01T00:00:02.000Z", "3");
    expect(again).toBe(second);
    expect(again.entries.map((e) => [e.id, e.createdAt])).toEqual([
      ["2", "2026-01-01T00:00:01.000Z"],
      ["1", "2026-01-01T00:00:00.000Z"],
    ]);
  });

  it("keeps the 200 newest; a dropped event can be logged again", () => {
    const events = Array.from({ length: 201 }, (_, i) => ({ kind: "info" as const, message: `event ${i}` }));
    const state = appendAll(events);
    expect(state.entries).toHaveLength(200);
    expect(at(state.entries, 0).message).toBe("event 200");
    expect(state.entries.at(-1)!.message).toBe("event 1");
    const again = appendEventEntry(state, { kind: "info", message: "event 0" }, "2026-01-02T00:00:00.000Z", "x");
    expect(at(again.entries, 0).message).toBe("event 0");
  });
});

describe("unreadEventCount", () => {
  it("counts every entry before the first read, then those newer than the read", () => {
    const state = appendAll([
      { kind: "info", message: "a" },
      { kind: "info", message: "b" },
    ]);
    expect(unreadEventCount(state)).toBe(2);
    const read = { ...state, lastReadAt: "2026-01-01T00:00:01.000Z" };
    expect(unreadEventCount(read)).toBe(0);
    const later = appendEventEntry(read, { kind: "error", message: "c" }, "2026-01-01T00:00:02.000Z", "c");
    expect(unreadEventCount(later)).toBe(1);
  });
});
