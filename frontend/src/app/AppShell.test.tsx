import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { EventLogProvider, useEventLog } from "../notices";
import { setPlatform } from "../platform";
import { createFakePlatform } from "../platform/fake";
import { createMemorySettingsStore } from "../settings";
import { createProjectThroughDialog, mountStore, run, seedMedia, settle } from "../store/testing/storeHarness";
import { importFolder } from "../store/testing/storeScenarios";
import { AppShell } from "./AppShell";
import { EventLogButton } from "./EventLogButton";
import { loadWorkspace } from "./LazyProjectWorkspace";
import { shortenPathMiddle } from "./RecentProjectsList";
import { at } from "../utils/at";

// These tests mount the whole store over the in-memory platform; leave room on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);
// The app loads the workspace's code right after its first screen is drawn,
// long before a project can be opened.
beforeAll(() => loadWorkspace());

async function shellWithProject() {
  const h = mountStore({ children: <AppShell title="Tessavolta" /> });
  await createProjectThroughDialog(h, "Beach Trip", "/home/u/Shows");
  return h;
}

describe("application frame", () => {
  it("without a project shows the empty state and disables the project actions", async () => {
    mountStore({ children: <AppShell title="Tessavolta" /> });
    await settle();
    expect(screen.getByRole("heading", { name: "Open or create a project" })).toBeInTheDocument();
    for (const name of ["Close", "Save", "Save As…"]) expect(screen.getByRole("button", { name })).toBeDisabled();
    expect(screen.getByRole("button", { name: "New" })).toBeEnabled();
    expect(screen.queryByRole("tablist")).toBeNull();
    const empty = screen.getByRole("region", { name: "Project empty state" });
    expect(within(empty).getByText("No project yet")).toBeInTheDocument();
    expect(screen.getByText(/Tessavolta will help you turn folders/)).toBeInTheDocument();
    expect(await screen.findByLabelText("Application version")).toHaveTextContent("Tessavolta v0.0.0-test");
  });

  it("lists recent projects instead of the first-run text", async () => {
    const settings = createMemorySettingsStore({
      version: 1,
      recentProjects: [{ filePath: "/p/a/a.slideshow.json", name: "Alpha", lastOpenedAt: "2026-01-01T00:00:00.000Z" }],
    });
    mountStore({ settings, children: <AppShell title="Tessavolta" /> });
    await settle();
    expect(screen.getByRole("heading", { name: "Recent projects" })).toBeInTheDocument();
    expect(screen.queryByText("No project yet")).toBeNull();
    expect(screen.getByRole("button", { name: "Open Alpha at /p/a/a.slideshow.json" })).toBeInTheDocument();
  });

  it("shows five tabs and mounts only the selected panel", async () => {
    await shellWithProject();
    const tabs = within(screen.getByRole("tablist", { name: "Workspace tabs" })).getAllByRole("tab");
    expect(tabs.map((t) => [t.id, t.textContent, t.getAttribute("aria-controls")])).toEqual([
      ["workspace-tab-timeline", "Timeline", "workspace-panel-timeline"],
      ["workspace-tab-visuals", "Visuals", "workspace-panel-visuals"],
      ["workspace-tab-audio", "Audio", "workspace-panel-audio"],
      ["workspace-tab-export", "Export", "workspace-panel-export"],
      ["workspace-tab-settings", "Settings", "workspace-panel-settings"],
    ]);
    expect(tabs[0]).toHaveAttribute("aria-selected", "true");
    expect(screen.getByRole("tabpanel")).toHaveAttribute("id", "workspace-panel-timeline");
    expect(screen.getByRole("region", { name: "Timeline workspace" })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Preview player" })).toBeInTheDocument();
    fireEvent.click(at(tabs, 4));
    expect(screen.getByRole("tabpanel")).toHaveAttribute("aria-labelledby", "workspace-tab-settings");
    expect(screen.getByRole("region", { name: "Project settings" })).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Timeline workspace" })).toBeNull();
  });

  it("edits the project name with Enter, Escape and blur, counting an open edit as unsaved work", async () => {
    const h = await shellWithProject();
    const field = screen.getByRole("textbox", { name: "Project name" });
    expect(field).toHaveAttribute("readonly");

    fireEvent.mouseDown(field);
    expect(field).not.toHaveAttribute("readonly");
    expect(h.store.hasUnsavedChanges).toBe(true);
    fireEvent.change(field, { target: { value: "Discarded" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(field).toHaveValue("Beach Trip");
    expect(h.store.hasUnsavedChanges).toBe(false);

    fireEvent.mouseDown(field);
    fireEvent.change(field, { target: { value: "  Summer  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(h.store.project?.name).toBe("Summer");
    expect(screen.getByText("Unsaved")).toBeInTheDocument();

    fireEvent.mouseDown(field);
    fireEvent.change(field, { target: { value: "Autumn" } });
    fireEvent.blur(field);
    expect(h.store.project?.name).toBe("Autumn");
    expect(h.store.hasUnsavedChanges).toBe(true);
    await run(() => h.store.saveProject());
    expect(h.store.hasUnsavedChanges).toBe(false);
    expect(screen.queryByText("Unsaved")).toBeNull();
  });

  it("shows the store's last error with a dismiss button", async () => {
    const h = await shellWithProject();
    await importFolder(h, "/nowhere", "visuals");
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent("/nowhere");
    fireEvent.click(within(alert).getByRole("button", { name: "Dismiss" }));
    expect(h.store.lastError).toBeNull();
  });

  it("undoes and redoes with Ctrl or Cmd, by physical key, never while typing", async () => {
    const h = await shellWithProject();
    await run(() => h.store.updateTimelineSettings({ visualLayoutMode: "fixed_duration" }));
    seedMedia(h.platform, "/media/photos", ["a.jpg", "b.jpg"]);
    await importFolder(h, "/media/photos", "visuals");
    const first = at(h.store.project!.timeline.imageClips, 0);
    await run(() => h.store.applyTimelineOp({ type: "reorder_clip", clipId: first.id, toIndex: 1 }));
    const order = () => h.store.project!.timeline.imageClips.map((c) => c.id);
    const reordered = order();

    fireEvent.keyDown(screen.getByRole("textbox", { name: "Project name" }), { code: "KeyZ", ctrlKey: true });
    expect(order()).toEqual(reordered);
    fireEvent.keyDown(window, { code: "KeyZ" });
    expect(order()).toEqual(reordered);
    fireEvent.keyDown(window, { code: "KeyZ", metaKey: true });
    expect(order()[0]).toBe(first.id);
    fireEvent.keyDown(window, { code: "KeyZ", metaKey: true, shiftKey: true });
    expect(order()).toEqual(reordered);
    fireEvent.keyDown(window, { code: "KeyZ", ctrlKey: true });
    fireEvent.keyDown(window, { code: "KeyY", ctrlKey: true });
    expect(order()).toEqual(reordered);
  });

  it("undoes from the keyboard right after a slider moved", async () => {
    const h = await shellWithProject();
    const master = screen.getByRole("slider", { name: "Master volume" });
    fireEvent.change(master, { target: { value: "40" } });
    expect(h.store.project!.timelineSettings.masterVolume).toBe(0.4);
    fireEvent.keyDown(master, { code: "KeyZ", ctrlKey: true });
    expect(h.store.project!.timelineSettings.masterVolume).toBe(1);
    fireEvent.keyDown(master, { code: "KeyZ", ctrlKey: true, shiftKey: true });
    expect(h.store.project!.timelineSettings.masterVolume).toBe(0.4);
  });

  it("keyboard undo and redo clear the timeline's banner and the media tab's alert box", async () => {
    const h = await shellWithProject();
    seedMedia(h.platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
    await importFolder(h, "/media/photos", "visuals");
    await run(() => h.store.applyMasterVolumeChange(0.5));
    // Without songs, the photo track cannot change its span: a slice is refused.
    fireEvent.click(screen.getByRole("button", { name: "Slice clip" }));
    fireEvent.click(screen.getByRole("button", { name: "image clip a.jpg" }), { clientX: 80 });
    expect(screen.getByRole("alert")).toHaveTextContent("Image track span must match the audio track span");
    fireEvent.keyDown(window, { code: "KeyZ", ctrlKey: true });
    expect(h.store.project!.timelineSettings.masterVolume).toBe(1);
    expect(screen.queryByRole("alert")).toBeNull();

    fireEvent.click(screen.getByRole("tab", { name: "Visuals" }));
    fireEvent.click(screen.getByRole("button", { name: "Move photo 1 to position" }));
    fireEvent.click(screen.getByRole("button", { name: "Move photo 1 to position 3" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Image track span must match the audio track span");
    fireEvent.keyDown(window, { code: "KeyY", ctrlKey: true });
    expect(h.store.project!.timelineSettings.masterVolume).toBe(0.5);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows no version when the platform cannot tell it", async () => {
    const platform = createFakePlatform();
    platform.app.getVersion = async () => {
      throw new Error("no version");
    };
    mountStore({ platform, children: <AppShell title="Tessavolta" /> });
    await settle();
    expect(screen.queryByLabelText("Application version")).toBeNull();
    expect(screen.getByRole("button", { name: "Event log" })).toBeInTheDocument();
  });
});

describe("toast stack", () => {
  it("sits in the layout above the footer, not laid over it", async () => {
    const h = mountStore({ children: <AppShell title="Tessavolta" /> });
    await settle();
    h.platform.opener.revealItemInDir = async () => {
      throw new Error("no file manager");
    };
    await run(() => h.store.revealProjectOnDisk("/nowhere/x.slideshow.json"));
    const stack = screen.getByRole("region", { name: "Notifications" });
    expect(within(stack).getByRole("alert")).toHaveTextContent(/^Reveal failed/);
    expect(stack.className).not.toMatch(/\b(fixed|absolute)\b/);
    const footer = screen.getByRole("contentinfo");
    expect(stack.compareDocumentPosition(footer) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(stack.parentElement).toBe(footer.parentElement);
  });
});

describe("recent projects list", () => {
  it("shortens long paths in the middle", () => {
    const path = `/${"a".repeat(40)}/${"b".repeat(30)}/x.slideshow.json`.slice(0, 80);
    expect(path).toHaveLength(80);
    const shown = shortenPathMiddle(path);
    expect(shown).toBe(`${path.slice(0, 25)}…${path.slice(50)}`);
    expect(shortenPathMiddle("/short/path.slideshow.json")).toBe("/short/path.slideshow.json");
  });

  it("removes an entry after confirming, and deletes from disk through the store", async () => {
    const settings = createMemorySettingsStore({
      version: 1,
      recentProjects: [
        { filePath: "/p/alpha/alpha.slideshow.json", name: "Alpha", lastOpenedAt: "2026-01-01T00:00:00.000Z" },
        { filePath: "/p/other/beta.slideshow.json", name: "Beta", lastOpenedAt: "2026-01-01T00:00:00.000Z" },
      ],
    });
    const h = mountStore({ settings, children: <AppShell title="Tessavolta" /> });
    h.platform.fs.seedFile("/p/alpha/alpha.slideshow.json", "{}");
    h.platform.fs.seedFile("/p/alpha/keep.txt", "mine");
    await settle();

    fireEvent.click(screen.getByRole("button", { name: "Remove Beta from recent projects" }));
    const remove = screen.getByRole("dialog", { name: "Confirm remove recent project" });
    expect(remove).toHaveTextContent("Remove “Beta” from recent projects?");
    await run(() => fireEvent.click(within(remove).getByRole("button", { name: "Remove" })));
    expect(h.store.recentProjects.map((r) => r.name)).toEqual(["Alpha"]);

    fireEvent.click(screen.getByRole("button", { name: "More actions for Alpha" }));
    expect(screen.getByRole("button", { name: "More actions for Alpha" })).toHaveAttribute("aria-expanded", "true");
    fireEvent.click(
      within(screen.getByRole("menu", { name: "Actions for Alpha" })).getByRole("menuitem", {
        name: "Delete from disk…",
      }),
    );
    const confirm = screen.getByRole("dialog", { name: "Confirm delete project" });
    expect(confirm).toHaveTextContent(
      "This permanently deletes the project folder at /p/alpha. This cannot be undone.",
    );
    await run(() => fireEvent.click(within(confirm).getByRole("button", { name: "Delete from disk" })));
    expect(screen.queryByRole("dialog", { name: "Confirm delete project" })).toBeNull();
    expect(h.platform.fs.paths().filter((p) => p.startsWith("/p/alpha"))).toEqual(["/p/alpha", "/p/alpha/keep.txt"]);
    expect(h.store.recentProjects).toEqual([]);
    expect(screen.getByText("Project deleted from disk.")).toBeInTheDocument();
  });

  it("reveals through the actions menu", async () => {
    const settings = createMemorySettingsStore({
      version: 1,
      recentProjects: [{ filePath: "/p/a/a.slideshow.json", name: "Alpha", lastOpenedAt: "2026-01-01T00:00:00.000Z" }],
    });
    const h = mountStore({ settings, children: <AppShell title="Tessavolta" /> });
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "More actions for Alpha" }));
    await run(() => fireEvent.click(screen.getByRole("menuitem", { name: "Reveal on disk" })));
    expect(h.platform.calls.revealed).toEqual(["/p/a/a.slideshow.json"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("event log button", () => {
  function Seed({ count }: { count: number }) {
    const { appendEvent } = useEventLog();
    useEffect(() => {
      for (let i = 0; i < count; i += 1) appendEvent({ kind: i % 2 ? "warning" : "info", message: `event ${i}` });
    }, [appendEvent, count]);
    return null;
  }

  it("caps the badge at 99+ and clears it when opened", async () => {
    setPlatform(createFakePlatform());
    render(
      <EventLogProvider>
        <Seed count={150} />
        <EventLogButton />
      </EventLogProvider>,
    );
    await act(async () => {});
    const button = screen.getByRole("button", { name: "Event log" });
    expect(within(button).getByLabelText("99+ unread events")).toHaveTextContent("99+");
    fireEvent.click(button);
    expect(button).toHaveAttribute("aria-pressed", "true");
    expect(within(button).queryByText("99+")).toBeNull();
    const log = screen.getByRole("dialog", { name: "Event log" });
    expect(within(log).getAllByRole("listitem")[0]).toHaveTextContent("event 149");
    fireEvent.click(within(log).getByRole("button", { name: "Clear" }));
    expect(within(log).getByText("No events yet.")).toBeInTheDocument();
    expect(within(log).getByRole("button", { name: "Clear" })).toBeDisabled();
  });

  it("words one unread event in the singular", async () => {
    setPlatform(createFakePlatform());
    render(
      <EventLogProvider>
        <Seed count={1} />
        <EventLogButton />
      </EventLogProvider>,
    );
    await act(async () => {});
    expect(screen.getByLabelText("1 unread event")).toHaveTextContent("1");
  });
});
