import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { AppShell } from "../../app/AppShell";
import { loadWorkspace } from "../../app/LazyProjectWorkspace";
import { createProjectThroughDialog, mountStore, run, seedMedia, type Harness } from "../../store/testing/storeHarness";
import { relayoutQuestion } from "./ConfirmRelayoutDialog";
import { at } from "../../utils/at";

// These tests mount the whole store over the in-memory platform; leave room on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);
// The app loads the workspace's code right after its first screen is drawn,
// long before a project can be opened.
beforeAll(() => loadWorkspace());

async function settingsTab(media: { songs?: string[]; visuals?: string[] } = {}): Promise<Harness> {
  const h = mountStore({ children: <AppShell title="Tessavolta" /> });
  await createProjectThroughDialog(h, "Beach Trip", "/home/u/Shows");
  if (media.songs?.length) {
    seedMedia(h.platform, "/media/songs", media.songs);
    await run(() =>
      h.store.importMedia({
        sourcePaths: ["/media/songs"],
        sourceType: "folder",
        target: "audio",
        storage: "in_place",
      }),
    );
  }
  if (media.visuals?.length) {
    seedMedia(h.platform, "/media/visuals", media.visuals);
    await run(() =>
      h.store.importMedia({
        sourcePaths: ["/media/visuals"],
        sourceType: "folder",
        target: "visuals",
        storage: "in_place",
      }),
    );
  }
  fireEvent.click(screen.getByRole("tab", { name: "Settings" }));
  return h;
}

const radio = (name: string) => screen.getByRole("radio", { name: new RegExp(name) });

describe("settings tab", () => {
  it("shows the four cards and writes the removal defaults at once", async () => {
    const h = await settingsTab();
    const panel = screen.getByRole("region", { name: "Project settings" });
    expect(within(panel).getByRole("heading", { name: "Settings" })).toBeInTheDocument();
    for (const title of [
      "When adding media files",
      "Default timeline behavior when adding visuals",
      "Default timeline behavior when removing a visual clip",
      "Default file behavior when removing a copied visual clip",
    ]) {
      expect(within(panel).getByRole("heading", { name: title })).toBeInTheDocument();
    }
    fireEvent.click(radio("Copy to project folder"));
    fireEvent.click(radio("Stretch visuals"));
    fireEvent.click(radio("Delete file from project folder"));
    expect(h.store.project!.clipRemovalSettings).toEqual({
      defaultMediaImportStorage: "project_copy",
      defaultImageDeleteAvMode: "stretch",
      defaultDeleteCopiedMediaFile: true,
    });
    expect(screen.getByText(/Remaining visuals keep their timing/)).toBeInTheDocument();
  });

  it("switches the layout mode of an empty timeline without asking", async () => {
    const h = await settingsTab();
    fireEvent.click(radio("Fixed photo duration"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(h.store.project!.timelineSettings.visualLayoutMode).toBe("fixed_duration");
  });

  it("asks before re-laying a timeline of songs and videos, counting no photo clip", async () => {
    const h = await settingsTab({ songs: ["s.mp3"], visuals: ["clip.mov"] });
    await run(() => h.store.updateTimelineSettings({ visualLayoutMode: "fixed_duration" }));
    fireEvent.click(radio("Match music length"));
    const dialog = screen.getByRole("dialog", { name: "Confirm timeline layout change" });
    expect(dialog).toHaveTextContent(
      "Re-layout 0 photo clips to match the music length? Video clips keep their current length.",
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(h.store.project!.timelineSettings.visualLayoutMode).toBe("fixed_duration");
    expect(radio("Fixed photo duration")).toBeChecked();
  });

  it("applies a confirmed re-layout in one change", async () => {
    const h = await settingsTab({ songs: ["s.mp3"], visuals: ["a.jpg", "b.jpg"] });
    const before = h.store.project!.timeline;
    fireEvent.click(radio("Fixed photo duration"));
    const dialog = screen.getByRole("dialog", { name: "Confirm timeline layout change" });
    expect(dialog).toHaveTextContent("Re-layout 2 photo clips to 6.0 seconds each?");
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Apply" })));
    expect(h.store.project!.timelineSettings.visualLayoutMode).toBe("fixed_duration");
    expect(h.store.project!.timeline.imageClips.map((c) => c.durationMs)).toEqual([6000, 6000]);
    expect(h.store.project!.timeline).not.toBe(before);
  });

  it("words the question for one photo clip", () => {
    expect(relayoutQuestion(1, "fixed_duration", 4000)).toBe(
      "Re-layout 1 photo clip to 4.0 seconds each? Video clips keep their current length.",
    );
  });

  it.each([
    ["2.25", 2250],
    ["0", null],
    ["-1", null],
    ["", null],
    ["6", null],
  ] as const)("the default photo duration %j commits %s", async (text, committed) => {
    const h = await settingsTab({ visuals: ["a.jpg"] });
    await run(() => h.store.updateTimelineSettings({ visualLayoutMode: "fixed_duration" }));
    const timeline = h.store.project!.timeline;
    const field = screen.getByLabelText("Default photo duration in seconds");
    fireEvent.change(field, { target: { value: text } });
    fireEvent.blur(field);
    if (committed === null) {
      expect(h.store.project!.timelineSettings.defaultPhotoDurationMs).toBe(6000);
      expect(h.store.project!.timeline).toBe(timeline);
    } else {
      expect(h.store.project!.timelineSettings.defaultPhotoDurationMs).toBe(committed);
      expect(at(h.store.project!.timeline.imageClips, 0).durationMs).toBe(committed);
    }
  });
});
