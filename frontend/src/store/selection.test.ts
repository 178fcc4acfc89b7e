import { describe, expect, it } from "vitest";
import { pick, sameSelection } from "./selection";
import type { ProjectStore } from "./types";

describe("sameSelection", () => {
  const shared = { a: 1 };
  const list = [1, 2];
  const cases: [what: string, a: unknown, b: unknown, same: boolean][] = [
    ["the same value", shared, shared, true],
    ["equal primitives", 3, 3, true],
    ["NaN and NaN", Number.NaN, Number.NaN, true],
    ["different primitives", 3, 4, false],
    ["records with the same fields", { x: shared, y: 1 }, { x: shared, y: 1 }, true],
    ["records with a field of another identity", { x: { a: 1 } }, { x: { a: 1 } }, false],
    ["records with another key set", { x: 1 }, { x: 1, y: undefined }, false],
    ["records with other keys", { x: 1 }, { y: 1 }, false],
    ["arrays compared by identity only", [1, 2], [1, 2], false],
    ["the same array", list, list, true],
    ["null and a record", null, {}, false],
  ];
  it.each(cases)("%s", (_what, a, b, same) => {
    expect(sameSelection(a, b)).toBe(same);
  });
});

describe("pick", () => {
  it("selects exactly the named fields", () => {
    const store = { isDirty: true, filePath: "/p.json", canUndo: false } as unknown as ProjectStore;
    expect(pick("isDirty", "filePath")(store)).toEqual({ isDirty: true, filePath: "/p.json" });
  });
});
