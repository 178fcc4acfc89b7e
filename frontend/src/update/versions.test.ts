import { describe, expect, it } from "vitest";
import { compareVersions, isNewerVersion, parseVersion } from "./versions";

describe("compareVersions", () => {
  const table: [string, string, number][] = [
    ["V0.14.0", "0.13.0", 1],
    ["v0.14.0", "0.14.0", 0],
    ["0.14.0-beta", "0.14.0", -1],
    ["0.14.0", "0.14.0-beta", 1],
    ["1.2", "1.2.0", 0],
    ["1", "1.0.0", 0],
    [" 1.2.3 ", "1.2.3", 0],
    ["0.13.1", "0.13.0", 1],
    ["0.9.0", "0.10.0", -1],
    ["2.0.0", "10.0.0", -1],
    ["1.2.3x", "1.2.3", 0],
    ["x.2.3", "0.2.3", 0],
    ["0.14.0-rc.9", "0.14.0-rc.10", -1],
    ["0.14.0-rc.10", "0.14.0-rc.9", 1],
    ["0.14.0-rc.1", "0.14.0-rc.1", 0],
    ["0.14.0-1", "0.14.0-alpha", -1],
    ["0.14.0-alpha", "0.14.0-alpha.1", -1],
    ["0.14.0-alpha.beta", "0.14.0-alpha.1", 1],
    ["0.14.0-beta.2", "0.14.0-beta.11", -1],
    ["0.14.0-rc.99999999999999999999", "0.14.0-rc.99999999999999999998", 1],
    ["2.0.0-rc.1-x", "2.0.0-rc.1", 0],
    ["2.0.0-rc.1-x", "2.0.0-rc.1-y", 0],
  ];
  it.each(table)("%s against %s gives %i", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(compareVersions(b, a)).toBe(expected === 0 ? 0 : -expected);
  });

  it("compares a core of more than three numbers as plain text", () => {
    expect(parseVersion("1.2.3.4")).toBeNull();
    expect(compareVersions("1.2.3.4", "1.2.3.10")).toBe(Math.sign("1.2.3.4".localeCompare("1.2.3.10")));
    expect(compareVersions("1.2.3.4", "1.2.3.4")).toBe(0);
    expect(compareVersions("1.2.3.4", "1.3")).toBe(Math.sign("1.2.3.4".localeCompare("1.3")));
  });

  it("reads the prerelease between the first and a second dash", () => {
    expect(parseVersion("2.0.0-rc.1-x")).toEqual({ major: 2, minor: 0, patch: 0, prerelease: "rc.1" });
    expect(parseVersion("v1.2")).toEqual({ major: 1, minor: 2, patch: 0, prerelease: null });
  });

  it("calls only a greater version newer", () => {
    expect(isNewerVersion("0.14.0", "0.13.0")).toBe(true);
    expect(isNewerVersion("0.13.0", "0.13.0")).toBe(false);
    expect(isNewerVersion("0.14.0-rc.1", "0.14.0")).toBe(false);
  });
});
