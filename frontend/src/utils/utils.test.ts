// @vitest-environment node
import { describe, expect, it } from "vitest";
import { z } from "zod";
import {
  at,
  compareFileNames,
  errorMessageOf,
  fileNameOf,
  formatClockMs,
  formatRoundedMs,
  formatSeconds1,
  formatValidationIssues,
  isExportPresetEnabled,
  joinPath,
  normalizePath,
  parseMsInput,
  parseSecondsInputMs,
  resolveExportDimensions,
  revealPathSafely,
  last,
  slugifyProjectName,
} from "./index";

describe("at and last", () => {
  it.each([
    [["a", "b", "c"], 0, "a"],
    [["a", "b", "c"], 2, "c"],
    [[0, 1], 0, 0],
    [[false], 0, false],
    [[undefined, 1], 0, undefined],
  ])("gives %j at %i", (items, index, expected) => {
    expect(at<unknown>(items, index)).toBe(expected);
  });

  it.each([
    [[], 0],
    [["a"], 1],
    [["a"], -1],
    [["a"], 0.5],
  ])("throws outside the list: %j at %d", (items, index) => {
    expect(() => at<unknown>(items, index)).toThrow(RangeError);
  });

  it("gives the last item and throws on an empty list", () => {
    expect(last([1, 2, 3])).toBe(3);
    expect(() => last([])).toThrow(RangeError);
  });
});

describe("paths", () => {
  it.each([
    ["/Users/me/", "a.jpg", "/Users/me/a.jpg"],
    ["/Users/me", "a.jpg", "/Users/me/a.jpg"],
    // "\" is a file-name character here, never a separator.
    ["/media/odd\\name", "a.jpg", "/media/odd\\name/a.jpg"],
    ["/media/ends\\", "a.jpg", "/media/ends\\/a.jpg"],
  ])("joinPath(%j, %j) = %j", (folder, name, expected) => {
    expect(joinPath(folder, name)).toBe(expected);
  });

  it.each([
    ["/a/b/c.jpg", "c.jpg"],
    ["/media/odd\\name.jpg", "odd\\name.jpg"],
    ["/a/b/", "/a/b/"],
    ["plain", "plain"],
  ])("fileNameOf(%j) = %j", (path, expected) => {
    expect(fileNameOf(path)).toBe(expected);
  });

  it.each([
    ["/a/b/../c", "/a/c"],
    ["/a/./b//c/", "/a/b/c"],
    ["/../../etc", "/etc"],
    ["a/../../b", "../b"],
  ])("normalizePath(%j) = %j", (path, expected) => {
    expect(normalizePath(path)).toBe(expected);
  });

  it("compares file names ignoring case and accents", () => {
    expect(compareFileNames("a.jpg", "A.JPG")).toBe(0);
    expect(compareFileNames("é.jpg", "e.jpg")).toBe(0);
    expect(compareFileNames("A.jpg", "b.jpg")).toBeLessThan(0);
    expect(compareFileNames("é.jpg", "z.jpg")).toBeLessThan(0);
  });
});

describe("slugifyProjectName", () => {
  it.each([
    ["  Été à Paris!  ", "ete-a-paris"],
    ["My Show", "my-show"],
    ["a  --  b", "a-b"],
    ["", "untitled-project"],
    ["    ", "untitled-project"],
    ["!?*", "untitled-project"],
  ])("%j → %j", (name, slug) => {
    expect(slugifyProjectName(name)).toBe(slug);
  });
});

describe("resolveExportDimensions", () => {
  it.each([
    [{ presetId: "1080p" as const }, { ok: true, dimensions: { width: 1920, height: 1080 } }],
    [{ presetId: "4k" as const }, { ok: false, reason: "4K export is not enabled yet." }],
    [
      { presetId: "custom" as const, customWidth: 1280 },
      { ok: false, reason: "Custom preset requires even width and height." },
    ],
    [
      { presetId: "custom" as const, customWidth: 1921, customHeight: 1080 },
      { ok: false, reason: "Custom dimensions must be even numbers." },
    ],
    [
      { presetId: "custom" as const, customWidth: 1280.5, customHeight: 720 },
      { ok: false, reason: "Custom dimensions must be even numbers." },
    ],
    [
      { presetId: "custom" as const, customWidth: 1280, customHeight: 720 },
      { ok: true, dimensions: { width: 1280, height: 720 } },
    ],
  ])("%j", (settings, expected) => {
    expect(resolveExportDimensions(settings)).toEqual(expected);
  });

  it("refuses only the 4K preset", () => {
    expect([isExportPresetEnabled("1080p"), isExportPresetEnabled("4k"), isExportPresetEnabled("custom")]).toEqual([
      true,
      false,
      true,
    ]);
  });
});

describe("field formatters and parsers", () => {
  it.each([
    [0, "0:00"],
    [65_000, "1:05"],
    [3_599_999, "59:59"],
    [3_600_000, "60:00"],
  ])("formatClockMs(%d) = %s", (ms, text) => {
    expect(formatClockMs(ms)).toBe(text);
  });

  it("rounds and shows seconds", () => {
    expect(formatRoundedMs(12.5)).toBe("13");
    expect(formatRoundedMs(12.49)).toBe("12");
    expect(formatSeconds1(1250)).toBe("1.3");
    expect(formatSeconds1(6000)).toBe("6.0");
  });

  it.each([
    [" 12.5 ", 13],
    ["0", 0],
    ["", null],
    ["-1", null],
    ["word", null],
    ["Infinity", null],
  ])("parseMsInput(%j) = %j", (text, ms) => {
    expect(parseMsInput(text)).toBe(ms);
  });

  it.each([
    ["0", null],
    ["0.25", 250],
    [" 6 ", 6000],
    ["-2", null],
    ["x", null],
  ])("parseSecondsInputMs(%j) = %j", (text, ms) => {
    expect(parseSecondsInputMs(text)).toBe(ms);
  });
});

describe("errorMessageOf", () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each([
    [new Error("boom"), "boom"],
    [new Error(""), ""],
    ["plain text", "plain text"],
    ["   ", "An unexpected error occurred."],
    [{ message: "from object" }, "from object"],
    [{ message: "  ", code: 3 }, '{"message":"  ","code":3}'],
    [circular, "An unexpected error occurred."],
    [42, "An unexpected error occurred."],
    [undefined, "An unexpected error occurred."],
  ])("%#", (value, text) => {
    expect(errorMessageOf(value)).toBe(text);
  });

  it("lists at most three validation issues", () => {
    const schema = z.object({ a: z.number(), b: z.number(), c: z.number(), d: z.number(), e: z.number() });
    const error = schema.safeParse({}).error!;
    const text = errorMessageOf(error);
    expect(text.startsWith("a: ")).toBe(true);
    expect(text.split("; ")).toHaveLength(4);
    expect(text.endsWith("; and 2 more validation issue(s)")).toBe(true);
    expect(formatValidationIssues({ issues: [] })).toBe("Validation failed.");
    expect(formatValidationIssues({ issues: [{ path: [], message: "bad" }] })).toBe("value: bad");
  });
});

describe("revealPathSafely", () => {
  it("answers ok, the failure's text, or the fallback for an empty one", async () => {
    const revealed: string[] = [];
    expect(await revealPathSafely("/x", { revealPath: async (p) => void revealed.push(p) }, "fallback")).toEqual({
      ok: true,
    });
    expect(revealed).toEqual(["/x"]);
    const failing = (error: unknown) => ({ revealPath: async () => Promise.reject(error) });
    expect(await revealPathSafely("/x", failing(new Error("denied")), "fallback")).toEqual({
      ok: false,
      message: "denied",
    });
    expect(await revealPathSafely("/x", failing(new Error("")), "fallback")).toEqual({
      ok: false,
      message: "fallback",
    });
  });
});
