// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formatPreviewTime } from "./timeText";

describe("time text", () => {
  it.each([
    [0, "0:00"],
    [999, "0:00"],
    [65000, "1:05"],
    [3700000, "61:40"],
  ])("%d ms reads %s", (ms, text) => expect(formatPreviewTime(ms)).toBe(text));
});
