// Edits of the document, its undo history, and removal from the media tabs.
import { describe, expect, it } from "vitest";
import {
  controllerWithProject,
  mountStore,
  run,
  seedMedia,
  importFolderWith,
  setUpWholeStoreTests,
} from "../testing/storeHarness";
import { projectWithMedia } from "../testing/storeScenarios";
import { at } from "../../utils/at";

setUpWholeStoreTests();

describe("edits", () => {
  it("refuses timeline edits without a project", () => {
    const { controller } = controllerWithProject();
    controller.requestCloseProject();
    expect(controller.document.applyTimelineOp({ type: "reorder_clip", clipId: "x", toIndex: 0 })).toEqual({
      ok: false,
      reason: "No project loaded",
    });
  });

  it("trims names and ignores blank or unchanged ones", () => {
    const { controller } = controllerWithProject();
    controller.document.updateProjectName("  Summer  ");
    expect(controller.snapshot.project!.name).toBe("Summer");
    controller.dismissError();
    const dirtyBefore = controller.snapshot;
    controller.document.updateProjectName("   ");
    controller.document.updateProjectName("Summer");
    expect(controller.snapshot).toBe(dirtyBefore);
  });

  it("normalises tags, ignores a repeat, and refuses a tag the project file cannot hold", async () => {
    const { controller, platform, toasts } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg"]);
    await importFolderWith(controller, "/media/photos");
    const id = at(controller.snapshot.project!.library, 0).id;
    expect(controller.document.updateImageAssetTags(id, ["Beach", "beach ", "", "Sun"])).toEqual({ ok: true });
    expect(at(controller.snapshot.project!.library, 0).tags).toEqual(["Beach", "Sun"]);
    const after = controller.snapshot;
    controller.document.updateImageAssetTags(id, ["Beach", "Sun"]);
    expect(controller.snapshot).toBe(after);

    const result = controller.document.updateImageAssetTags(id, ["Beach", "x".repeat(65)]);
    expect(result.ok).toBe(false);
    expect(!result.ok && result.reason).toMatch(/at most 64 characters/);
    expect(toasts.at(-1)?.kind).toBe("warning");
    expect(at(controller.snapshot.project!.library, 0).tags).toEqual(["Beach", "Sun"]);
    await controller.files.saveProject();
    expect(controller.snapshot.lastError).toBeNull();
  });

  it("records undo steps for timeline edits and master volume, and clears them on a tag edit with a toast", async () => {
    const { controller, platform, toasts } = controllerWithProject();
    controller.document.updateTimelineSettings({ visualLayoutMode: "fixed_duration" });
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
    await importFolderWith(controller, "/media/photos");
    const clips = controller.snapshot.project!.timeline.imageClips;
    const result = controller.document.applyTimelineOp({ type: "reorder_clip", clipId: at(clips, 0).id, toIndex: 2 });
    expect(result).toMatchObject({ ok: true });
    controller.document.applyMasterVolumeChange(0.5);
    controller.document.applyMasterVolumeChange(0.5);
    expect(controller.getState().history.past).toHaveLength(2);
    controller.document.undo();
    expect(controller.snapshot.project!.timelineSettings.masterVolume).toBe(1);
    controller.document.undo();
    expect(controller.snapshot.project!.timeline.imageClips.map((c) => c.id)).toEqual(clips.map((c) => c.id));
    controller.document.redo();
    expect(at(controller.snapshot.project!.timeline.imageClips, 2).id).toBe(at(clips, 0).id);

    controller.document.updateImageAssetTags(at(controller.snapshot.project!.library, 0).id, ["x"]);
    expect(controller.getState().history.past).toHaveLength(0);
    expect(toasts.at(-1)).toEqual({
      kind: "info",
      message: "Undo history was cleared because tag changes cannot be undone.",
    });
  });

  it("an edit that changes nothing adds no undo step and leaves a saved project clean", async () => {
    const h = mountStore();
    await projectWithMedia(h);
    await run(() => h.store.saveProject());
    const before = h.store.project!;
    const clip = before.timeline.imageClips[1]!;
    const song = before.timeline.songClips[0]!;
    // Inspector saves that keep what the clips had.
    const unchanged = [
      { type: "set_transition", clipId: clip.id, transitionOut: clip.transitionOut ?? { type: "cut", durationMs: 0 } },
      { type: "set_transition", clipId: song.id, transitionOut: song.transitionOut ?? { type: "cut", durationMs: 0 } },
    ] as const;
    for (const op of unchanged) {
      let result: unknown;
      await run(() => {
        result = h.store.applyTimelineOp(op);
      });
      expect(result).toMatchObject({ ok: true });
    }
    expect(h.store.isDirty).toBe(false);
    expect(h.store.canUndo).toBe(false);
    expect(h.store.project).toBe(before);

    await run(() =>
      h.store.applyTimelineOp({ type: "set_clip_duration", clipId: clip.id, durationMs: clip.durationMs + 500 }),
    );
    expect(h.store.isDirty).toBe(true);
    expect(h.store.canUndo).toBe(true);
  });

  it("two edits sent in one event each see the one before", async () => {
    const { controller, platform } = controllerWithProject();
    controller.document.updateTimelineSettings({ visualLayoutMode: "fixed_duration" });
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
    await importFolderWith(controller, "/media/photos");
    const clips = controller.snapshot.project!.timeline.imageClips;
    const first = at(clips, 0);
    const second = at(clips, 1);
    expect(
      controller.document.applyTimelineOp({
        type: "set_transition",
        clipId: first.id,
        transitionOut: { type: "cut", durationMs: 0 },
      }),
    ).toMatchObject({ ok: true });
    expect(
      controller.document.applyTimelineOp({
        type: "set_transition",
        clipId: second.id,
        transitionOut: { type: "cut", durationMs: 0 },
      }),
    ).toMatchObject({ ok: true });
    const after = controller.snapshot.project!.timeline.imageClips;
    const a = at(after, 0);
    const b = at(after, 1);
    expect(a.transitionOut?.type).toBe("cut");
    expect(b.transitionOut?.type).toBe("cut");
  });
});

describe("removal from the media tabs", () => {
  async function copiedPhotoSplitInTwo() {
    const { controller, platform, toasts } = controllerWithProject();
    controller.document.updateTimelineSettings({ visualLayoutMode: "fixed_duration" });
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg"]);
    await importFolderWith(controller, "/media/photos", { storage: "project_copy" });
    const project = controller.snapshot.project!;
    const clip = at(project.timeline.imageClips, 0);
    const split = controller.document.applyTimelineOp({
      type: "split_clip",
      clipId: clip.id,
      splitAtMs: 2000,
    });
    expect(split.ok).toBe(true);
    const halves = controller.snapshot.project!.timeline.imageClips.filter((c) => c.assetId === clip.assetId);
    expect(halves).toHaveLength(2);
    const asset = project.library.find((a) => a.id === clip.assetId)!;
    return { controller, platform, toasts, halves, asset };
  }

  it("keeps the copied file while the other half of a split clip still uses it", async () => {
    const { controller, platform, halves, asset } = await copiedPhotoSplitInTwo();
    expect(asset.path).toBe("/p/test/visuals/a.jpg");
    const first = await controller.document.removeMediaClipFromTabs(at(halves, 0).id, true, true);
    expect(first.ok).toBe(true);
    expect(await platform.fs.exists(asset.path)).toBe(true);
    expect(controller.snapshot.project!.library.some((a) => a.id === asset.id)).toBe(true);

    const second = await controller.document.removeMediaClipFromTabs(at(halves, 1).id, true, true);
    expect(second.ok).toBe(true);
    expect(await platform.fs.exists(asset.path)).toBe(false);
    expect(controller.snapshot.project!.library.some((a) => a.id === asset.id)).toBe(false);
  });

  it("never deletes a file referenced in place, and reports an unknown clip", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg"]);
    await importFolderWith(controller, "/media/photos");
    const clip = at(controller.snapshot.project!.timeline.imageClips, 0);
    await controller.document.removeMediaClipFromTabs(clip.id, true, true);
    expect(await platform.fs.exists("/media/photos/a.jpg")).toBe(true);
    expect(await controller.document.removeMediaClipFromTabs("nope", true)).toEqual({
      ok: false,
      reason: "Clip not found",
    });
  });

  it("drops entries that no clip uses, failed probes included", async () => {
    const { controller, platform } = controllerWithProject();
    seedMedia(platform, "/media/photos", ["a.jpg", "b.jpg", "broken.jpg"]);
    await importFolderWith(controller, "/media/photos");
    expect(controller.snapshot.project!.library).toHaveLength(3);
    const clip = at(controller.snapshot.project!.timeline.imageClips, 0);
    await controller.document.removeMediaClipFromTabs(clip.id, true);
    expect(controller.snapshot.project!.library.map((a) => a.path)).toEqual(["/media/photos/b.jpg"]);
  });
});
