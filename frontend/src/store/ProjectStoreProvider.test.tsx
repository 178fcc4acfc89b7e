// The provider: what it clears on its own, and what a change re-renders.
import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { pick } from "./selection";
import type { ProjectStore } from "./types";
import { useProjectStore } from "./useProjectStore";
import { mountStore, run, seedMedia, settle, setUpWholeStoreTests } from "./testing/storeHarness";
import { importFolder, newProject } from "./testing/storeScenarios";

setUpWholeStoreTests();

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

describe("selectors", () => {
  it("a change re-renders only the components whose selection changed", async () => {
    const renders = { name: 0, phase: 0, actions: 0 };
    function Name() {
      const name = useProjectStore((s) => s.project?.name ?? null);
      renders.name += 1;
      return <span data-testid="name">{name}</span>;
    }
    function Phase() {
      const { mediaImport } = useProjectStore(pick("mediaImport"));
      renders.phase += 1;
      return <span data-testid="phase">{mediaImport.phase}</span>;
    }
    function Actions() {
      useProjectStore(pick("saveProject", "undo", "requestCloseProject"));
      renders.actions += 1;
      return null;
    }
    const h = mountStore({
      children: (
        <>
          <Name />
          <Phase />
          <Actions />
        </>
      ),
    });
    await newProject(h);
    expect(renders.actions).toBe(1);
    const before = { ...renders };
    await run(() => h.store.updateExportSettings({ fps: 30 }));
    expect(renders).toEqual(before);
    await run(() => h.store.updateProjectName("Renamed"));
    expect(renders).toEqual({ ...before, name: before.name + 1 });
    expect(screen.getByTestId("name").textContent).toBe("Renamed");
    seedMedia(h.platform, "/media/photos", ["a.jpg"]);
    await importFolder(h, "/media/photos", "visuals");
    expect(renders.phase).toBeGreaterThan(before.phase);
    expect(screen.getByTestId("phase").textContent).toBe("idle");
    expect(renders.actions).toBe(1);
  });
});

describe("the automation handle", () => {
  it("always holds the newest store value once the bridge asked for it", async () => {
    const hook: { projectStore?: ProjectStore } = {};
    (window as unknown as { __tessavoltaTest?: typeof hook }).__tessavoltaTest = hook;
    try {
      const h = mountStore();
      await newProject(h);
      await run(() => h.store.updateProjectName("Seen by the driver"));
      expect(hook.projectStore?.project?.name).toBe("Seen by the driver");
      expect(hook.projectStore).toBe(h.store);
    } finally {
      delete (window as unknown as { __tessavoltaTest?: typeof hook }).__tessavoltaTest;
    }
  });
});
