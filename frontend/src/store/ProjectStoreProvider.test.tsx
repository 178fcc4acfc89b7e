// The provider: what it clears on its own, and what a change re-renders.
import { cleanup } from "@testing-library/react";
import { describe, expect, it, afterEach, vi } from "vitest";
import { mountStore, run, seedMedia, settle } from "./testing/storeHarness";
import { importFolder, newProject } from "./testing/storeScenarios";

// These tests mount the whole store over the in-memory platform; leave room on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("thumbnail caches", () => {
  it("are cleared on mount and whenever the library or the timeline changes, not on other edits", async () => {
    let clears = 0;
    const h = mountStore({ deps: { clearThumbnailCaches: () => (clears += 1) } });
    await settle();
    expect(clears).toBe(1);
    await newProject(h);
    const afterCreate = clears;
    await run(() => h.store.updateExportSettings({ fps: 30 }));
    await run(() => h.store.updateProjectName("Renamed"));
    expect(clears).toBe(afterCreate);
    seedMedia(h.platform, "/media/photos", ["a.jpg"]);
    await importFolder(h, "/media/photos", "visuals");
    expect(clears).toBeGreaterThan(afterCreate);
  });
});
