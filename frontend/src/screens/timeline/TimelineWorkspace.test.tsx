import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useProjectStore } from "../../store";
import { createProjectThroughDialog, mountStore, run, seedMedia, type Harness } from "../../store/testing/storeHarness";
import { importFolder } from "../../store/testing/storeScenarios";
import { TimelineWorkspace } from "./TimelineWorkspace";

// These tests mount the whole store over the in-memory platform; leave room on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);

function Host() {
  const store = useProjectStore();
  return store.project ? <TimelineWorkspace project={store.project} /> : null;
}

/** A 10 s song, three photos fitted to it, and a 4 s video clip. */
async function workspaceWithMedia(): Promise<Harness> {
  const h = mountStore({ children: <Host /> });
  await createProjectThroughDialog(h, "Beach Trip", "/home/u/Shows");
  seedMedia(h.platform, "/media/songs", ["one.mp3"]);
  seedMedia(h.platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
  await importFolder(h, "/media/songs", "audio");
  await importFolder(h, "/media/photos", "visuals");
  return h;
}

const block = (name: string) => screen.getByRole("button", { name });
const imageBlocks = () =>
  within(screen.getByRole("group", { name: "Images" })).queryAllByRole("button", { name: /^image clip/ });
const timeText = () => screen.getByLabelText("Timeline time").textContent;

describe("timeline workspace", () => {
  it("shows both tracks, zooms out to All and seeks where the tracks are clicked", async () => {
    const h = await workspaceWithMedia();
    expect(imageBlocks().map((b) => b.getAttribute("aria-label"))).toEqual([
      "image clip a.jpg",
      "image clip b.jpg",
      "image clip c.jpg",
    ]);
    expect(within(screen.getByRole("group", { name: "Audio" })).getByRole("button", { name: "song clip one.mp3" }));
    expect(timeText()).toBe("0:00 / 0:10");

    // The tracks' content starts at the left edge in this document, so clientX is the content x: 80 px per second.
    fireEvent.click(screen.getByLabelText("Timeline tracks"), { clientX: 400 });
    expect(timeText()).toBe("0:05 / 0:10");
    fireEvent.click(screen.getByLabelText("Timeline tracks"), { clientX: 99_999 });
    expect(timeText()).toBe("0:10 / 0:10");

    const zoomOut = screen.getByRole("button", { name: "Zoom out" });
    for (let i = 0; i < 6; i += 1) fireEvent.click(zoomOut);
    expect(within(screen.getByRole("group", { name: "Timeline zoom" })).getByText("All")).toBeInTheDocument();
    expect(zoomOut).toBeDisabled();
    expect(h.store.project?.previewSettings.timelineZoomIndex).toBe(0);
  });

  it("slices a clip where it is clicked, never inside its transition", async () => {
    const h = await workspaceWithMedia();
    fireEvent.click(block("Slice clip"));
    const before = h.store.project!.timeline.imageClips.length;
    fireEvent.click(block("image clip a.jpg"), { clientX: 80 });
    expect(imageBlocks()).toHaveLength(before + 1);
    expect(h.store.project!.timeline.imageClips[0]!.durationMs).toBe(1000);
  });

  it("trims the end by dragging its handle; undo restores it; a handle let go in place is no edit", async () => {
    const h = await workspaceWithMedia();
    await run(() => h.store.saveProject());
    fireEvent.click(block("Trim clip"));
    const handle = block("Trim end of a.jpg");
    const start = h.store.project!.timeline.imageClips[0]!.durationMs;

    fireEvent.mouseDown(handle, { button: 0, clientX: 100 });
    fireEvent.mouseUp(window, { clientX: 100 });
    expect(h.store.canUndo).toBe(false);
    expect(h.store.isDirty).toBe(false);

    fireEvent.mouseDown(handle, { button: 0, clientX: 100 });
    fireEvent.mouseMove(window, { clientX: 140 });
    expect(block("image clip a.jpg").style.width).toBe(`${(start + 500) * 0.08}px`);
    fireEvent.mouseUp(window, { clientX: 180 });
    expect(h.store.project!.timeline.imageClips[0]!.durationMs).toBe(start + 1000);

    fireEvent.click(
      within(screen.getByRole("group", { name: "Timeline undo and redo" })).getByRole("button", { name: "Undo" }),
    );
    expect(h.store.project!.timeline.imageClips[0]!.durationMs).toBe(start);
  });

  it("deletes at once in select mode and asks first in edit mode", async () => {
    const h = await workspaceWithMedia();
    fireEvent.click(block("Select clip"));
    expect(block("Delete selected clip")).toBeDisabled();
    fireEvent.click(block("image clip b.jpg"));
    expect(block("image clip b.jpg")).toHaveAttribute("aria-pressed", "true");
    fireEvent.keyDown(window, { key: "Backspace" });
    expect(screen.queryByRole("button", { name: "image clip b.jpg" })).toBeNull();
    expect(screen.queryByRole("dialog", { name: "Confirm ripple delete" })).toBeNull();

    fireEvent.click(block("Edit clip"));
    fireEvent.click(block("image clip c.jpg"));
    fireEvent.keyDown(window, { key: "Backspace" });
    const dialog = screen.getByRole("dialog", { name: "Confirm ripple delete" });
    expect(within(dialog).getByText("Delete clip?")).toBeInTheDocument();
    expect(within(dialog).getByText("Remove c.jpg from the timeline.")).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    expect(h.store.project!.timeline.imageClips.map((c) => c.assetId)).toHaveLength(1);
  });

  it("saves a song's fade in from its settings and shows the master volume", async () => {
    const h = await workspaceWithMedia();
    fireEvent.click(block("Edit clip"));
    fireEvent.click(block("song clip one.mp3"));
    const dialog = screen.getByRole("dialog", { name: "Song clip settings" });
    expect(within(dialog).getByText("Song settings")).toBeInTheDocument();
    const fadeIn = within(dialog).getByRole("spinbutton", { name: "Song fade in" });
    fireEvent.change(fadeIn, { target: { value: "500" } });
    fireEvent.blur(fadeIn);
    const duration = within(screen.getByRole("dialog")).getByRole("spinbutton", { name: "Song clip duration" });
    fireEvent.change(duration, { target: { value: "-4" } });
    fireEvent.blur(duration);
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Save" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(h.store.project!.timeline.songClips[0]!.audioParams?.fadeInMs).toBe(500);
    expect(h.store.project!.timeline.songClips[0]!.durationMs).toBe(10_000);

    fireEvent.change(screen.getByRole("slider", { name: "Master volume" }), { target: { value: "50" } });
    expect(screen.getByText("Master (50%)")).toBeInTheDocument();
    expect(h.store.project!.timelineSettings.masterVolume).toBe(0.5);
  });

  it("sizes the preview to what the workspace shows, above the application's footer", async () => {
    // A workspace from 151 px to 638 px in a 695 px window: the footer lies below it.
    const real = Element.prototype.getBoundingClientRect;
    const spy = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      if (this.getAttribute("aria-label") === "Timeline workspace") return new DOMRect(0, 151, 1000, 487);
      if (this.querySelector('[aria-label="Preview player"]')) return new DOMRect(0, 151, 1000, 300);
      return real.call(this);
    });
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(695);
    try {
      await workspaceWithMedia();
      const frame = document.querySelector<HTMLElement>("[data-preview-canvas-frame]")!;
      // 487 px of room less the 256 px kept for the controls and the tracks.
      expect(frame.style.height).toBe("231px");
      expect(screen.getByRole("region", { name: "Timeline workspace" })).toHaveClass("h-full", "overflow-y-auto");
    } finally {
      spy.mockRestore();
      vi.restoreAllMocks();
    }
  });

  it("Space plays and pauses, also right after a slider moved, but not while typing in a field", async () => {
    await workspaceWithMedia();
    fireEvent.keyDown(window, { code: "Space", key: " " });
    expect(block("Pause preview")).toBeInTheDocument();
    fireEvent.keyDown(window, { code: "Space", key: " " });
    expect(block("Play preview")).toBeInTheDocument();

    // A slider takes no Space of its own.
    const master = screen.getByRole("slider", { name: "Master volume" });
    fireEvent.change(master, { target: { value: "50" } });
    fireEvent.keyDown(master, { code: "Space", key: " " });
    expect(block("Pause preview")).toBeInTheDocument();
    fireEvent.keyDown(window, { code: "Space", key: " " });
    expect(block("Play preview")).toBeInTheDocument();

    fireEvent.click(block("Edit clip"));
    fireEvent.click(block("song clip one.mp3"));
    const field = screen.getByRole("spinbutton", { name: "Song fade in" });
    act(() => field.focus());
    fireEvent.keyDown(field, { code: "Space", key: " " });
    expect(block("Play preview")).toBeInTheDocument();
  });
});
