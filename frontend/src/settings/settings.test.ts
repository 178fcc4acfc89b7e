import { describe, expect, it } from "vitest";
import { createFakePlatform } from "../platform/fake";
import {
  addRecentProject,
  emptyAppSettings,
  readAppSettings,
  removeRecentProject,
  type AppSettings,
} from "./appSettings";
import {
  createAppSettingsStore,
  createMemorySettingsStore,
  forgetRecentProject,
  recordRecentProject,
  type AppSettingsStore,
} from "./settingsStore";
import { at as itemAt } from "../utils/at";

const at = (second: number) => `2026-03-01T10:00:${String(second).padStart(2, "0")}.000Z`;

function settingsWith(count: number): AppSettings {
  let settings = emptyAppSettings();
  for (let i = 0; i < count; i++) {
    settings = addRecentProject(settings, { filePath: `/p/${i}.slideshow.json`, name: `P${i}`, lastOpenedAt: at(i) });
  }
  return settings;
}

describe("readAppSettings", () => {
  const entry = { filePath: "/a.slideshow.json", name: "A", lastOpenedAt: at(1) };
  it.each([
    ["missing", undefined],
    ["version 2", { version: 2, recentProjects: [entry] }],
    ["an empty name", { version: 1, recentProjects: [entry, { ...entry, filePath: "/b", name: "" }] }],
    [
      "a time without milliseconds",
      { version: 1, recentProjects: [{ ...entry, lastOpenedAt: "2026-03-01T10:00:00Z" }] },
    ],
    ["a repeated path", { version: 1, recentProjects: [entry, entry] }],
    ["not an object", "settings"],
  ])("reads %s as the empty settings", (_, value) => {
    expect(readAppSettings(value)).toEqual(emptyAppSettings());
  });

  it("drops unknown keys", () => {
    expect(readAppSettings({ version: 1, theme: "dark", recentProjects: [{ ...entry, pinned: true }] })).toEqual({
      version: 1,
      recentProjects: [entry],
    });
  });
});

describe("recent-project list", () => {
  it("drops the oldest entry when an 11th project is recorded", () => {
    const settings = settingsWith(11);
    expect(settings.recentProjects).toHaveLength(10);
    expect(itemAt(settings.recentProjects, 0).name).toBe("P10");
    expect(settings.recentProjects.at(-1)!.name).toBe("P1");
  });

  it("moves a listed path to the top with its new name and time", () => {
    const settings = addRecentProject(settingsWith(3), {
      filePath: "/p/0.slideshow.json",
      name: "Renamed",
      lastOpenedAt: at(9),
    });
    expect(settings.recentProjects.map((r) => r.name)).toEqual(["Renamed", "P2", "P1"]);
    expect(itemAt(settings.recentProjects, 0).lastOpenedAt).toBe(at(9));
  });

  it("stamps the current time when none is given", () => {
    const settings = addRecentProject(
      emptyAppSettings(),
      { filePath: "/x", name: "X" },
      () => new Date(Date.UTC(2026, 4, 2, 3, 4, 5, 6)),
    );
    expect(itemAt(settings.recentProjects, 0).lastOpenedAt).toBe("2026-05-02T03:04:05.006Z");
  });

  it("returns the same value when removing a path that is not listed", () => {
    const settings = settingsWith(2);
    expect(removeRecentProject(settings, "/elsewhere")).toBe(settings);
    expect(removeRecentProject(settings, "/p/1.slideshow.json").recentProjects.map((r) => r.name)).toEqual(["P0"]);
  });
});

describe("createAppSettingsStore", () => {
  it("writes under 'settings' of app-settings.json and reads it back", async () => {
    const platform = createFakePlatform();
    const store = createAppSettingsStore(platform.stores);
    expect(await store.loadSettings()).toEqual(emptyAppSettings());
    await store.saveSettings(settingsWith(2));
    const raw = await (
      await platform.stores.load("app-settings.json", { defaults: {}, autoSave: true })
    ).get("settings");
    expect(raw).toEqual(settingsWith(2));
    expect((await createAppSettingsStore(platform.stores).loadSettings()).recentProjects).toHaveLength(2);
  });

  it("refuses invalid settings before writing anything", async () => {
    const platform = createFakePlatform();
    const store = createAppSettingsStore(platform.stores);
    await store.saveSettings(settingsWith(1));
    const invalid = { version: 1, recentProjects: [{ filePath: "", name: "x", lastOpenedAt: at(0) }] } as AppSettings;
    await expect(store.saveSettings(invalid)).rejects.toThrow();
    expect((await store.loadSettings()).recentProjects).toHaveLength(1);
  });
});

describe("recordRecentProject", () => {
  /** A store whose reads and writes take their time, so overlapping updates interleave. */
  function slowStore(): AppSettingsStore {
    const inner = createMemorySettingsStore();
    const tick = () => new Promise((resolve) => setTimeout(resolve, 1));
    return {
      async loadSettings() {
        await tick();
        return inner.loadSettings();
      },
      async saveSettings(settings) {
        await tick();
        await inner.saveSettings(settings);
      },
    };
  }

  it("keeps both of two overlapping recordings", async () => {
    const store = slowStore();
    await Promise.all([
      recordRecentProject(store, { filePath: "/a", name: "A", lastOpenedAt: at(1) }),
      recordRecentProject(store, { filePath: "/b", name: "B", lastOpenedAt: at(2) }),
      forgetRecentProject(store, "/missing"),
    ]);
    expect((await store.loadSettings()).recentProjects.map((r) => r.name)).toEqual(["B", "A"]);
  });

  it("goes on after a failed update", async () => {
    const store = createMemorySettingsStore();
    await expect(recordRecentProject(store, { filePath: "/a", name: "" })).rejects.toThrow();
    await recordRecentProject(store, { filePath: "/a", name: "A" });
    expect((await store.loadSettings()).recentProjects.map((r) => r.name)).toEqual(["A"]);
  });
});

describe("createAppSettingsStore opening", () => {
  it("opens the store once and tries again after a failed open", async () => {
    const platform = createFakePlatform();
    const load = platform.stores.load;
    let calls = 0;
    platform.stores.load = async (name, options) => {
      calls += 1;
      if (calls === 1) throw new Error("store unavailable");
      return load(name, options);
    };
    const store = createAppSettingsStore(platform.stores);
    await expect(store.loadSettings()).rejects.toThrow("store unavailable");
    await store.saveSettings(settingsWith(1));
    expect((await store.loadSettings()).recentProjects).toHaveLength(1);
    expect(calls).toBe(2);
  });
});
