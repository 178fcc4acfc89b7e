// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Timeline } from "../project/types";
import { deepFreeze } from "../test/freeze";
import { song, timelineOf } from "../test/fixtures";
import {
  canRedo,
  canUndo,
  emptyTimelineHistory,
  HISTORY_LIMIT,
  pushMasterVolumeHistory,
  pushTimelineHistory,
  redoTimelineHistory,
  undoTimelineHistory,
  type TimelineHistory,
} from "./history";
import { applyTimelineOpChecked } from "./ops/apply";
import type { TimelineOp } from "./ops/types";
import { at } from "../utils/at";

const start = (): Timeline => deepFreeze(timelineOf([song("a", 1000), song("b", 1000)], []));
const gain = (clipId: string, value: number): TimelineOp => ({ type: "set_song_gain", clipId, gain: value });

/** What the store does: apply, then record the state from before. */
function run(state: { timeline: Timeline; history: TimelineHistory }, op: TimelineOp) {
  const result = applyTimelineOpChecked(state.timeline, op, { visualLayoutMode: "fixed_duration" });
  if (!result.ok) throw new Error(result.reason);
  return { timeline: result.timeline, history: pushTimelineHistory(state.history, state.timeline, 1, op) };
}

describe("undo history", () => {
  it("makes one step of a run of gain changes on one song", () => {
    let state = { timeline: start(), history: emptyTimelineHistory() };
    for (const value of [0.9, 0.8, 0.7, 0.6, 0.5]) state = run(state, gain("a", value));
    expect(state.history.past).toHaveLength(1);
    const undone = undoTimelineHistory(state.history, state.timeline, 1)!;
    expect(at(undone.entry.timeline.songClips, 0).audioParams).toBeUndefined();
    expect(canUndo(undone.history)).toBe(false);
    expect(canRedo(undone.history)).toBe(true);
    const redone = redoTimelineHistory(undone.history, undone.entry.timeline, 1)!;
    expect(at(redone.entry.timeline.songClips, 0).audioParams?.gain).toBe(0.5);
  });

  it("keeps alternating songs and different kinds of change apart", () => {
    let state = { timeline: start(), history: emptyTimelineHistory() };
    for (const id of ["a", "b", "a", "b"]) state = run(state, gain(id, 0.5));
    expect(state.history.past.map((e) => e.action)).toEqual(
      ["a", "b", "a", "b"].map((clipId) => ({ type: "set_song_gain", clipId })),
    );
    const volumeAfterGain = pushTimelineHistory(state.history, state.timeline, 1, {
      type: "set_clip_volume",
      clipId: "b",
      volume: 1,
    });
    expect(volumeAfterGain.past).toHaveLength(5);
    const sort = pushTimelineHistory(emptyTimelineHistory(), start(), 1, {
      type: "sort_image_clips",
      sortBy: "tag",
      direction: "asc",
    });
    expect(at(sort.past, 0).action).toEqual({ type: "sort_image_clips", clipId: null });
  });

  it("merges master-volume changes in a row and restores the volume of that moment", () => {
    let history = pushMasterVolumeHistory(emptyTimelineHistory(), start(), 0.8);
    history = pushMasterVolumeHistory(history, start(), 0.6);
    expect(history.past).toHaveLength(1);
    const undone = undoTimelineHistory(history, start(), 0.4)!;
    expect(undone.entry.masterVolume).toBe(0.8);
    expect(undone.entry.action).toEqual({ type: "set_master_volume", clipId: null });
    expect(at(undone.history.future, 0).masterVolume).toBe(0.4);
  });

  it("empties the future on a new step, also a coalesced one", () => {
    let state = { timeline: start(), history: emptyTimelineHistory() };
    state = run(state, gain("a", 0.5));
    state = run(state, gain("b", 0.5));
    const undone = undoTimelineHistory(state.history, state.timeline, 1)!;
    expect(undone.history.future).toHaveLength(1);
    const coalesced = pushTimelineHistory(undone.history, undone.entry.timeline, 1, gain("a", 0.3));
    expect(coalesced.future).toEqual([]);
    expect(coalesced.past).toHaveLength(1);
    const fresh = pushTimelineHistory(undone.history, undone.entry.timeline, 1, {
      type: "trim_song",
      clipId: "a",
      durationMs: 10,
    });
    expect(fresh.future).toEqual([]);
  });

  it("keeps the last 50 steps", () => {
    let state = { timeline: start(), history: emptyTimelineHistory() };
    for (let i = 0; i < 60; i++) state = run(state, { type: "trim_song", clipId: "a", durationMs: 100 + i });
    expect(state.history.past).toHaveLength(HISTORY_LIMIT);
    let history = state.history;
    let timeline = state.timeline;
    let undos = 0;
    for (let move = undoTimelineHistory(history, timeline, 1); move; move = undoTimelineHistory(history, timeline, 1)) {
      history = move.history;
      timeline = move.entry.timeline;
      undos += 1;
    }
    expect(undos).toBe(50);
    expect(at(timeline.songClips, 0).durationMs).toBe(109);
  });

  it("keeps the unchanged timeline before the edit and changes nothing when there is nothing to move", () => {
    const before = start();
    const kept = structuredClone(before);
    const history = pushTimelineHistory(emptyTimelineHistory(), before, 1, gain("a", 0.1));
    expect(at(history.past, 0).timeline).toBe(before);
    expect(before).toEqual(kept);
    expect(undoTimelineHistory(emptyTimelineHistory(), before, 1)).toBeUndefined();
    expect(redoTimelineHistory(emptyTimelineHistory(), before, 1)).toBeUndefined();
  });
});
