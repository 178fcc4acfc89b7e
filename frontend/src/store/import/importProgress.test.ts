import { describe, expect, it } from "vitest";
import { importProgress, type ImportStep } from "./importProgress";

describe("importProgress", () => {
  // Overall counters are the earlier phases' files plus this phase's own.
  const cases: [ImportStep, [completed: number, total: number, stepCompleted: number, stepTotal: number]][] = [
    [{ phase: "scanning", before: 0, done: 0, total: 0, path: null }, [0, 0, 0, 0]],
    [{ phase: "scanning", before: 0, done: 2, total: 5, path: "/m/a.jpg" }, [2, 5, 2, 5]],
    [{ phase: "copying", before: 0, done: 1, total: 3, path: "/m/b.jpg" }, [1, 3, 1, 3]],
    [{ phase: "probing", before: 3, done: 0, total: 4, path: null }, [3, 7, 0, 4]],
    [{ phase: "probing", before: 3, done: 4, total: 4, path: "/m/c.mov" }, [7, 7, 4, 4]],
    [{ phase: "generating", before: 7, done: 0, total: 0, path: null }, [7, 7, 0, 0]],
  ];
  it.each(cases)("%o", (step, [completed, total, stepCompleted, stepTotal]) => {
    expect(importProgress("visuals", step)).toEqual({
      phase: step.phase,
      target: "visuals",
      completed,
      total,
      stepCompleted,
      stepTotal,
      currentPath: step.path,
    });
  });
});
