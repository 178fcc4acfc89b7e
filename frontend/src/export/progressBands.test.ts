import { describe, expect, it } from "vitest";
import { jobBarPercent } from "./progressBands";
import type { ExportProgressPayload } from "./requestSchema";

const at = (percent: number, phase?: ExportProgressPayload["phase"], outTimeMs = 0, message?: string) => ({
  percent,
  outTimeMs,
  totalDurationMs: 10_000,
  ...(phase ? { phase } : {}),
  ...(message ? { message } : {}),
});
const readBack = (outTimeMs: number) => at(100, "encode", outTimeMs, "Finalizing export…");

describe("the bands of a job's bar", () => {
  it.each([
    ["the first encode", at(0, "encode_segments"), 0],
    ["the encodes done", at(80, "encode_segments"), 76],
    ["the join begun", at(80, "stitch"), 76],
    ["the join half done", at(87.5, "stitch"), 83.125],
    ["the mux begun", at(95, "mux"), 90.25],
    ["the mux done", at(100, "mux"), 95],
    ["a single run half done", at(50, "encode", 5_000, "Rendering timeline…"), 47.5],
    ["a message without a phase", at(100), 95],
    ["the read-back begun", readBack(0), 95],
    ["the read-back half done", readBack(5_000), 97.5],
    ["the read-back done", readBack(10_000), 100],
  ])("%s", (_, message, bar) => {
    expect(jobBarPercent(message)).toBeCloseTo(bar, 10);
  });

  it("moves on through every step of a pieces job and never goes back", () => {
    const steps = [
      at(0, "encode_segments"),
      at(40, "encode_segments"),
      at(80, "stitch"),
      at(90, "stitch"),
      at(95, "stitch"),
      at(95, "mux"),
      at(98, "mux"),
      at(100, "mux"),
      readBack(0),
      readBack(2_500),
      readBack(10_000),
    ].map(jobBarPercent);
    for (const [i, bar] of steps.entries()) if (i > 0) expect(bar).toBeGreaterThanOrEqual(steps[i - 1]!);
    expect(steps.at(-1)).toBe(100);
    // The read-back has room of its own: it no longer sits at the end of the bar.
    expect(steps[8]).toBeLessThan(100);
  });

  it("keeps a read-back of no length at the start of its band", () => {
    expect(jobBarPercent({ ...readBack(0), totalDurationMs: 0 })).toBe(95);
  });
});
