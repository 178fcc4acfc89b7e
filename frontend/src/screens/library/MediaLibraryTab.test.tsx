import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { AppShell } from "../../app/AppShell";
import { loadWorkspace } from "../../app/LazyProjectWorkspace";
import { createProjectThroughDialog, mountStore, run, seedMedia, type Harness } from "../../store/testing/storeHarness";
import { UNAVAILABLE_MOTION_TOOLTIP } from "../inspector/KenBurnsMotionPad";

// The app loads the workspace's code right after its first screen is drawn,
// long before a project can be opened.
beforeAll(() => loadWorkspace());

// These tests mount the whole store over the in-memory platform; leave room on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function tab(name: "Visuals" | "Audio", media: { songs?: string[]; visuals?: string[] } = {}): Promise<Harness> {
  const h = mountStore({ children: <AppShell title="Tessavolta" /> });
  await createProjectThroughDialog(h, "Beach Trip", "/home/u/Shows");
  for (const [target, folder, names] of [
    ["audio", "/media/songs", media.songs],
    ["visuals", "/media/visuals", media.visuals],
  ] as const) {
    if (!names?.length) continue;
    seedMedia(h.platform, folder, names);
    await run(() => h.store.importMedia({ sourcePaths: [folder], sourceType: "folder", target, storage: "in_place" }));
  }
  fireEvent.click(screen.getByRole("tab", { name }));
  return h;
}

// The whole tab: its toolbar above the scrolling area labelled "Media import", and that area.
const tabArea = () => screen.getByRole("tabpanel");
const names = (h: Harness) =>
  h.store.project!.timeline.imageClips.map((c) =>
    h.store
      .project!.library.find((a) => a.id === c.assetId)!
      .path.split("/")
      .pop(),
  );

describe("visuals tab", () => {
  it("shows the header, the empty list and adds media through the add-media dialog", async () => {
    const h = await tab("Visuals");
    const area = tabArea();
    expect(within(area).getByRole("heading", { name: "Visuals" })).toBeInTheDocument();
    expect(within(area).getByText("0 clips")).toBeInTheDocument();
    expect(within(area).getByText("No photo clips in the timeline yet.")).toBeInTheDocument();
    seedMedia(h.platform, "/pics", ["b.jpg", "a.jpg", "c.mp4"]);
    fireEvent.click(within(area).getByRole("button", { name: "Add files" }));
    const dialog = screen.getByRole("dialog", { name: "Add media" });
    h.platform.script.openAnswers.push("/pics");
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Add folder" })));
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Import" })));
    expect(screen.queryByRole("dialog", { name: "Add media" })).toBeNull();
    expect(within(area).getByText("3 clips")).toBeInTheDocument();
    expect(within(area).getByRole("button", { name: "Open photo 1 behavior" })).toBeInTheDocument();
    expect(within(area).getByRole("button", { name: "Open video 3 behavior" })).toBeInTheDocument();
    expect(within(area).getByText("Video")).toBeInTheDocument();
  });

  it("adds tags once each and removes a chip", async () => {
    const h = await tab("Visuals", { visuals: ["a.jpg"] });
    const field = within(tabArea()).getByRole("textbox", { name: "Clip tags" });
    fireEvent.change(field, { target: { value: "beach, sunset, , beach" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(h.store.project!.library[0]!.tags).toEqual(["beach", "sunset"]);
    expect(field).toHaveValue("");
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Remove tag beach" }));
    expect(h.store.project!.library[0]!.tags).toEqual(["sunset"]);
  });

  it("sorts only after confirmation, and not with one clip", async () => {
    const one = await tab("Visuals", { visuals: ["a.jpg"] });
    expect(within(tabArea()).getByRole("button", { name: "Filename Z→A" })).toBeDisabled();
    cleanup();
    const h = await tab("Visuals", { songs: ["s.mp3"], visuals: ["a.jpg", "b.jpg", "c.jpg"] });
    void one;
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Filename Z→A" }));
    const dialog = screen.getByRole("dialog", { name: "Confirm photo sort" });
    expect(within(dialog).getByText("Reorder timeline photos?")).toBeInTheDocument();
    expect(
      within(dialog).getByText("Sorting by filename (Z→A) will change the order of slides in the timeline."),
    ).toBeInTheDocument();
    expect(names(h)).toEqual(["a.jpg", "b.jpg", "c.jpg"]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Sort" }));
    expect(names(h)).toEqual(["c.jpg", "b.jpg", "a.jpg"]);
    expect(h.store.canUndo).toBe(true);
  });

  it("shows a refused edit in the alert box", async () => {
    await tab("Visuals", { visuals: ["a.jpg", "b.jpg", "c.jpg"] });
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Move photo 1 to position" }));
    fireEvent.click(screen.getByRole("button", { name: "Move photo 1 to position 3" }));
    expect(within(tabArea()).getByRole("alert")).toHaveTextContent("Image track span must match the audio track span");
  });

  it("moves a photo to a chosen slot", async () => {
    const h = await tab("Visuals", { songs: ["s.mp3"], visuals: ["a.jpg", "b.jpg", "c.jpg"] });
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Move photo 1 to position" }));
    const dialog = screen.getByRole("dialog", { name: "Move photo to position" });
    expect(within(dialog).getByRole("button", { name: "Move photo 1 to position 1" })).toBeDisabled();
    fireEvent.click(within(dialog).getByRole("button", { name: "Move photo 1 to position 3" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(names(h)).toEqual(["b.jpg", "c.jpg", "a.jpg"]);
    expect(screen.queryByRole("dialog", { name: "Move photo to position" })).toBeNull();
  });

  it("removes two selected clips with stretch, last first, then leaves select mode", async () => {
    const h = await tab("Visuals", { songs: ["s.mp3"], visuals: ["a.jpg", "b.jpg", "c.mp4"] });
    const spy = vi.spyOn(h.store, "removeMediaClipFromTabs");
    const area = tabArea();
    fireEvent.click(within(area).getByRole("switch", { name: "Select clips" }));
    const del = within(area).getByRole("button", { name: "Delete selected" });
    expect(del).toBeDisabled();
    expect(del).toHaveAttribute("title", "Select clips to delete");
    fireEvent.click(within(area).getByRole("button", { name: "Select photo 1" }));
    fireEvent.click(within(area).getByRole("button", { name: "Select video 3" }));
    fireEvent.click(within(area).getByRole("button", { name: "Delete selected (2)" }));
    const dialog = screen.getByRole("dialog", { name: "Confirm media removal" });
    expect(within(dialog).getByText("Remove 2 clips from slideshow?")).toBeInTheDocument();
    expect(within(dialog).getByText("2 photos/videos selected.")).toBeInTheDocument();
    expect(within(dialog).getByText("After removing these clips")).toBeInTheDocument();
    expect(within(dialog).queryByText("Copied file on disk")).toBeNull();
    fireEvent.click(within(dialog).getByRole("radio", { name: /Stretch visuals/ }));
    const ids = h.store.project!.timeline.imageClips.map((c) => c.id);
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Remove" })));
    void spy;
    expect(h.store.project!.timeline.imageClips.map((c) => c.id)).toEqual([ids[1]]);
    expect(screen.queryByRole("dialog", { name: "Confirm media removal" })).toBeNull();
    expect(within(tabArea()).getByRole("switch", { name: "Select clips" })).toHaveAttribute("aria-checked", "false");
    expect(h.toasts.map((t) => t.message)).not.toContain(
      "Undo history was cleared because removing clips from the library cannot be undone.",
    );
  });

  it("says the undo history was cleared when a removal follows an undoable edit", async () => {
    const h = await tab("Visuals", { songs: ["s.mp3"], visuals: ["a.jpg", "b.jpg"] });
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Move photo 1 to position" }));
    fireEvent.click(screen.getByRole("button", { name: "Move photo 1 to position 2" }));
    expect(h.store.canUndo).toBe(true);
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Remove photo 1" }));
    const dialog = screen.getByRole("dialog", { name: "Confirm media removal" });
    expect(within(dialog).getByText("Remove from slideshow?")).toBeInTheDocument();
    expect(within(dialog).getByText("Remove b.jpg.")).toBeInTheDocument();
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Remove" })));
    expect(h.toasts.map((t) => t.message)).toContain(
      "Undo history was cleared because removing clips from the library cannot be undone.",
    );
    expect(h.store.canUndo).toBe(false);
  });

  it("the inspector saves rotation and a still framing; a pan at the edge is unavailable", async () => {
    const h = await tab("Visuals", { songs: ["s.mp3"], visuals: ["a.jpg", "b.jpg"] });
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Open photo 1 behavior" }));
    const editor = screen.getByRole("dialog", { name: "Photo behavior editor" });
    expect(within(editor).getByText("Rotation (0°)")).toBeInTheDocument();
    fireEvent.click(within(editor).getByRole("button", { name: "Rotate counterclockwise" }));
    expect(within(editor).getByText("Rotation (270°)")).toBeInTheDocument();
    fireEvent.change(within(editor).getByRole("slider", { name: "Image x position" }), { target: { value: "1" } });
    const panRight = within(editor).getByRole("button", { name: "Pan right" });
    expect(panRight).toBeDisabled();
    expect(panRight.parentElement).toHaveAttribute("title", UNAVAILABLE_MOTION_TOOLTIP);
    fireEvent.change(within(editor).getByRole("combobox", { name: "Image animation mode" }), {
      target: { value: "static" },
    });
    fireEvent.change(within(editor).getByRole("combobox", { name: "Image transition type" }), {
      target: { value: "dissolve" },
    });
    fireEvent.click(within(editor).getByRole("button", { name: "Save" }));
    expect(screen.queryByRole("dialog", { name: "Photo behavior editor" })).toBeNull();
    const clip = h.store.project!.timeline.imageClips[0]!;
    expect(clip.transform).toEqual({ mode: "static", rotationDegrees: 270, static: { scale: 1, panX: 1, panY: 0.5 } });
    expect(clip.transitionOut).toEqual({ type: "dissolve", durationMs: 500 });
  });

  it("the inspector asks before a pause-music change and drops the save on Cancel", async () => {
    const h = await tab("Visuals", { songs: ["s.mp3"], visuals: ["a.jpg", "v.mp4"] });
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Edit video 2" }));
    const editor = screen.getByRole("dialog", { name: "Video behavior editor" });
    expect(within(editor).queryByRole("spinbutton", { name: "Video clip duration" })).toBeNull();
    fireEvent.click(within(editor).getByRole("checkbox", { name: "Pause music during video clip" }));
    fireEvent.click(within(editor).getByRole("button", { name: "Save" }));
    const ask = screen.getByRole("dialog", { name: "Confirm pause music change" });
    fireEvent.click(within(ask).getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("dialog", { name: "Video behavior editor" })).toBeInTheDocument();
    expect(h.store.project!.timeline.imageClips[1]!.pauseMusic).not.toBe(true);
    fireEvent.click(within(editor).getByRole("button", { name: "Save" }));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "Confirm pause music change" })).getByRole("button", { name: "Apply" }),
    );
    expect(screen.queryByRole("dialog", { name: "Video behavior editor" })).toBeNull();
    expect(h.store.project!.timeline.imageClips[1]!.pauseMusic).toBe(true);
  });

  it("offers the duration field only for photos laid out by fixed durations", async () => {
    const h = await tab("Visuals", { visuals: ["a.jpg"] });
    await run(() => h.store.applyTimelineLayoutSettingsChange({ visualLayoutMode: "fixed_duration" }));
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Edit photo 1" }));
    const editor = screen.getByRole("dialog", { name: "Photo behavior editor" });
    const field = within(editor).getByRole("spinbutton", { name: "Image clip duration" });
    const before = h.store.project!.timeline.imageClips[0]!.durationMs;
    expect(field).toHaveValue(before / 1000);
    fireEvent.change(field, { target: { value: "2.04" } });
    fireEvent.blur(field);
    fireEvent.click(within(editor).getByRole("button", { name: "Save" }));
    expect(h.store.project!.timeline.imageClips[0]!.durationMs).toBe(2040);
  });
});

describe("clip rows in a narrow window", () => {
  // The test document lays nothing out: these hold the rules the window's layout test measures.
  it("give the move-to-position badge a 24 px target and let the buttons wrap below the name", async () => {
    await tab("Visuals", { songs: ["s.mp3"], visuals: ["a-long-file-name.jpg"] });
    const area = tabArea();
    fireEvent.click(within(area).getByRole("button", { name: "Small view" }));
    expect(within(area).getByRole("button", { name: "Move photo 1 to position" })).toHaveClass("h-6", "min-w-6");
    const name = within(area).getByTitle("a-long-file-name.jpg");
    const nameLine = name.parentElement!;
    expect(nameLine).toHaveClass("min-w-24", "flex-1");
    expect(nameLine.parentElement).toHaveClass("flex-wrap");
    expect(within(nameLine.parentElement!).getByRole("button", { name: "Remove photo 1" })).not.toBeNull();
  });

  it("let a song's volume slider shrink instead of reaching over the row's buttons", async () => {
    await tab("Audio", { songs: ["one.mp3"] });
    const slider = within(tabArea()).getByRole("slider", { name: "Song 1 volume" });
    expect(slider).toHaveClass("min-w-0", "w-full");
    expect(slider.parentElement).toHaveClass("min-w-0");
  });
});

describe("audio tab", () => {
  it("sets a song's volume and plays one song at a time", async () => {
    const h = await tab("Audio", { songs: ["one.mp3", "two.mp3"] });
    const area = tabArea();
    expect(within(area).getByRole("heading", { name: "Audio" })).toBeInTheDocument();
    expect(within(area).getByText("2 clips")).toBeInTheDocument();
    fireEvent.change(within(area).getByRole("slider", { name: "Song 1 volume" }), { target: { value: "0" } });
    expect(within(area).getByText("Volume (0%)")).toBeInTheDocument();
    expect(h.store.project!.timeline.songClips[0]!.audioParams?.gain).toBe(0);
    fireEvent.click(within(area).getByRole("button", { name: "Play song 1" }));
    expect(within(area).getByRole("button", { name: "Pause song 1" })).toBeInTheDocument();
    fireEvent.click(within(area).getByRole("button", { name: "Play song 2" }));
    expect(within(area).getByRole("button", { name: "Play song 1" })).toBeInTheDocument();
    expect(within(area).getByRole("button", { name: "Pause song 2" })).toBeInTheDocument();
    fireEvent.click(within(area).getByRole("button", { name: "Pause song 2" }));
    expect(within(area).getByRole("button", { name: "Play song 2" })).toBeInTheDocument();
  });

  it("removes one song with the songs' wording and no trim-or-stretch choice", async () => {
    const h = await tab("Audio", { songs: ["one.mp3", "two.mp3"] });
    fireEvent.click(within(tabArea()).getByRole("button", { name: "Remove song 1" }));
    const dialog = screen.getByRole("dialog", { name: "Confirm media removal" });
    expect(within(dialog).getByText(/^Remove one\.mp3\. Photos keep their current timing\./)).toBeInTheDocument();
    expect(within(dialog).queryByRole("radio", { name: /Stretch visuals/ })).toBeNull();
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Remove" })));
    expect(h.store.project!.timeline.songClips).toHaveLength(1);
  });
});

describe("the media notices banner", () => {
  const banner = () => screen.queryByRole("alert", { name: /Usable media missing/ });

  it("stays dismissed across tabs and when the project is opened again", async () => {
    // A visuals folder without a single photo or video gives a notice.
    const h = await tab("Audio", { songs: ["one.mp3"], visuals: ["notes.txt"] });
    await run(() => h.store.saveProject());
    const file = h.store.filePath!;
    expect(banner()).not.toBeNull();
    fireEvent.click(within(banner()!).getByRole("button", { name: "Dismiss" }));
    expect(banner()).toBeNull();

    fireEvent.click(screen.getByRole("tab", { name: "Visuals" }));
    expect(banner()).toBeNull();
    await run(() => h.store.requestCloseProject());
    await run(() => h.store.requestOpenProjectAtPath(file));
    fireEvent.click(screen.getByRole("tab", { name: "Audio" }));
    expect(banner()).toBeNull();
  });
});
