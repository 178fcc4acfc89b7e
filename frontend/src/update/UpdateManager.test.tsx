import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AvailableUpdate, DownloadEvent } from "../platform";
import { createFakePlatform, type FakePlatform } from "../platform/fake";
import { mountStore, run, settle, type Harness } from "../store/testing/storeHarness";
import { checkForUpdate, CHECK_FAILED_MESSAGE, INSTALL_FAILED_MESSAGE } from "./check";
import { rememberPutOffVersion } from "./putOff";
import { UPDATE_MENU_REQUESTED, UpdateManager } from "./UpdateManager";

vi.setConfig({ testTimeout: 20_000 });

interface FakeUpdate extends AvailableUpdate {
  closed: number;
  installs: number;
  /** Sends download events, then ends the install. */
  finish(events: DownloadEvent[], error?: unknown): Promise<void>;
}

function fakeUpdate(version: string, options: { body?: string; date?: string } = {}): FakeUpdate {
  let ending: { events: (e: DownloadEvent) => void; resolve: () => void; reject: (e: unknown) => void } | null = null;
  const update: FakeUpdate = {
    version,
    currentVersion: "0.13.0",
    date: options.date,
    body: options.body ?? "",
    closed: 0,
    installs: 0,
    downloadAndInstall(onEvent) {
      update.installs += 1;
      return new Promise<void>((resolve, reject) => {
        ending = { events: (e) => onEvent?.(e), resolve, reject };
      });
    },
    async close() {
      update.closed += 1;
    },
    async finish(events, error) {
      if (!ending) throw new Error("no install under way");
      const end = ending;
      await run(() => {
        for (const e of events) end.events(e);
      });
      await run(() => (error === undefined ? end.resolve() : end.reject(error)));
    },
  };
  return update;
}

function platformOffering(offers: (AvailableUpdate | null | Error)[], version = "0.13.0"): FakePlatform {
  const platform = createFakePlatform();
  platform.app.getVersion = async () => version;
  platform.updater.check = async () => {
    const next = (offers.length > 1 ? offers.shift() : offers[0]) ?? null;
    if (next instanceof Error) throw next;
    return next;
  };
  return platform;
}

async function mountManager(platform: FakePlatform): Promise<Harness> {
  const h = mountStore({ platform, children: <UpdateManager /> });
  await settle();
  await run(() => new Promise((r) => setTimeout(r, 0)));
  return h;
}

async function chooseMenuItem(h: Harness) {
  await run(() => h.platform.fireEvent(UPDATE_MENU_REQUESTED, null));
  await settle();
}

function toastTexts(h: Harness): string[] {
  return h.toasts.map((t) => `${t.kind}: ${t.message}`);
}

beforeEach(() => rememberPutOffVersion(null));
afterEach(cleanup);

describe("checkForUpdate", () => {
  it("answers by what the platform says", async () => {
    expect(await checkForUpdate(null)).toEqual({ status: "unavailable" });
    expect(await checkForUpdate(platformOffering([null]))).toEqual({ status: "upToDate", currentVersion: "0.13.0" });

    const same = fakeUpdate("0.13.0");
    expect(await checkForUpdate(platformOffering([same]))).toEqual({ status: "upToDate", currentVersion: "0.13.0" });
    expect(same.closed).toBe(1);

    const newer = fakeUpdate("0.14.0", { body: "  Faster.\n", date: "2026-12-01" });
    expect(await checkForUpdate(platformOffering([newer]))).toMatchObject({
      status: "available",
      version: "0.14.0",
      notes: "Faster.",
      date: "2026-12-01",
      handle: newer,
    });
    expect(newer.closed).toBe(0);
  });

  it.each([
    [new Error("The update server answered 500"), "The update server answered 500"],
    [new Error("   "), CHECK_FAILED_MESSAGE],
    ["offline", CHECK_FAILED_MESSAGE],
  ])("turns the failure %s into its message", async (failure, message) => {
    const platform = platformOffering([]);
    platform.updater.check = async () => {
      throw failure;
    };
    expect(await checkForUpdate(platform)).toEqual({ status: "error", message });
  });
});

describe("UpdateManager", () => {
  it("is quiet at launch when up to date and says so from the menu", async () => {
    const h = await mountManager(platformOffering([null]));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(h.toasts).toEqual([]);
    await chooseMenuItem(h);
    expect(toastTexts(h)).toEqual(["info: You're up to date (v0.13.0)."]);
  });

  it("is quiet at launch when the server cannot be reached and shows the error from the menu", async () => {
    const h = await mountManager(platformOffering([new Error("Could not reach the update server at x: refused")]));
    expect(h.toasts).toEqual([]);
    await chooseMenuItem(h);
    expect(toastTexts(h)).toEqual(["error: Could not reach the update server at x: refused"]);
  });

  it("offers a newer version with its notes, and Later keeps the next launch quiet", async () => {
    const first = fakeUpdate("0.14.0", { body: "New wipes." });
    await mountManager(platformOffering([first]));
    const dialog = screen.getByRole("dialog", { name: "Update available" });
    expect(dialog).toHaveTextContent("Tessavolta 0.14.0 is ready to install.");
    expect(within(dialog).getByLabelText("Release notes")).toHaveTextContent("New wipes.");
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Later" })));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(first.closed).toBe(1);
    cleanup();

    // The next launch of the page in this run offers the same version again: nothing shows.
    const second = fakeUpdate("0.14.0");
    await mountManager(platformOffering([second]));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(second.closed).toBe(1);
    cleanup();

    // A newer one than the one put off is offered.
    await mountManager(platformOffering([fakeUpdate("0.15.0")]));
    expect(screen.getByRole("dialog", { name: "Update available" })).toHaveTextContent(
      "Tessavolta 0.15.0 is ready to install.",
    );
  });

  it("offers the put-off version again when the menu asks", async () => {
    rememberPutOffVersion("0.14.0");
    const h = await mountManager(platformOffering([fakeUpdate("0.14.0")]));
    expect(screen.queryByRole("dialog")).toBeNull();
    await chooseMenuItem(h);
    expect(screen.getByRole("dialog", { name: "Update available" })).toBeInTheDocument();
  });

  it("shows no notes box without notes", async () => {
    await mountManager(platformOffering([fakeUpdate("0.14.0")]));
    expect(screen.queryByLabelText("Release notes")).toBeNull();
  });

  it("releases the pending update that a newer offer replaces", async () => {
    const first = fakeUpdate("0.14.0");
    const second = fakeUpdate("0.14.1");
    const h = await mountManager(platformOffering([first, second]));
    await chooseMenuItem(h);
    expect(first.closed).toBe(1);
    expect(second.closed).toBe(0);
    expect(screen.getByRole("dialog", { name: "Update available" })).toHaveTextContent("0.14.1");
  });

  it("holds the update back while an export runs, with only Cancel update", async () => {
    const update = fakeUpdate("0.14.0");
    const h = await mountManager(platformOffering([update]));
    await run(() => h.store.beginExport());
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Update now" })));
    const blocked = screen.getByRole("dialog", { name: "Update blocked" });
    expect(blocked).toHaveTextContent(
      "Wait for the export to finish or cancel it on the Export tab before installing an update.",
    );
    expect(
      within(blocked)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Cancel update"]);
    await run(() => fireEvent.click(within(blocked).getByRole("button", { name: "Cancel update" })));
    expect(screen.getByRole("dialog", { name: "Update available" })).toBeInTheDocument();
    expect(update.installs).toBe(0);
  });

  describe("with unsaved changes", () => {
    async function blockedByUnsavedWork(update: FakeUpdate): Promise<Harness> {
      const h = await mountManager(platformOffering([update]));
      await run(() => h.store.requestCreateNewProject());
      const create = screen.getByRole("dialog", { name: "Create project" });
      fireEvent.change(within(create).getByLabelText("Project name"), { target: { value: "Beach Trip" } });
      h.platform.fs.seedDir("/home/u/Shows");
      h.platform.script.openAnswers.push("/home/u/Shows");
      await run(() => fireEvent.click(within(create).getByRole("button", { name: "Select parent folder" })));
      await run(() => fireEvent.click(within(create).getByRole("button", { name: "Create" })));
      await run(() => h.store.updateProjectName("Beach Trip 2"));
      expect(h.store.hasUnsavedChanges).toBe(true);
      await run(() => fireEvent.click(screen.getByRole("button", { name: "Update now" })));
      return h;
    }

    it("asks to save first, and Don't Save installs", async () => {
      const update = fakeUpdate("0.14.0");
      await blockedByUnsavedWork(update);
      const blocked = screen.getByRole("dialog", { name: "Update blocked" });
      expect(blocked).toHaveTextContent("Save changes to Beach Trip 2 before installing an update.");
      expect(
        within(blocked)
          .getAllByRole("button")
          .map((b) => b.textContent),
      ).toEqual(["Cancel update", "Don't Save", "Save"]);
      await run(() => fireEvent.click(within(blocked).getByRole("button", { name: "Don't Save" })));
      expect(update.installs).toBe(1);
      expect(screen.getByRole("dialog", { name: "Update progress" })).toBeInTheDocument();
    });

    it("installs after a save that succeeds", async () => {
      const update = fakeUpdate("0.14.0");
      const h = await blockedByUnsavedWork(update);
      await run(() => fireEvent.click(screen.getByRole("button", { name: "Save" })));
      await settle();
      expect(h.store.hasUnsavedChanges).toBe(false);
      expect(update.installs).toBe(1);
    });

    it("keeps the blocked dialog when the save fails", async () => {
      const update = fakeUpdate("0.14.0");
      const h = await blockedByUnsavedWork(update);
      h.platform.fs.writeTextFile = async () => {
        throw new Error("disk full");
      };
      await run(() => fireEvent.click(screen.getByRole("button", { name: "Save" })));
      await settle();
      expect(screen.getByRole("dialog", { name: "Update blocked" })).toBeInTheDocument();
      expect(screen.getByRole("button", { name: "Save" })).toBeEnabled();
      expect(update.installs).toBe(0);
    });
  });

  it("shows download progress, releases the update and relaunches", async () => {
    const update = fakeUpdate("0.14.0");
    const platform = platformOffering([update]);
    let relaunched = 0;
    platform.process.relaunch = () => {
      relaunched += 1;
      return new Promise(() => {});
    };
    await mountManager(platform);
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Update now" })));
    const dialog = screen.getByRole("dialog", { name: "Update progress" });
    expect(dialog).toHaveTextContent("Installing update");
    expect(dialog).toHaveTextContent("Downloading Tessavolta 0.14.0. The app will relaunch when the install finishes.");
    expect(within(dialog).getByRole("status")).toHaveTextContent(/^Downloading update…$/);

    await update.finish([
      { event: "Started", data: { contentLength: 400 } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Progress", data: { chunkLength: 50 } },
    ]);
    expect(within(dialog).getByRole("status")).toHaveTextContent("Downloading update… 38%");
    expect(within(dialog).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "38");
    expect(update.closed).toBe(1);
    expect(relaunched).toBe(1);
  });

  it("pulses the bar when the server gives no content length", async () => {
    const update = fakeUpdate("0.14.0");
    await mountManager(platformOffering([update]));
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Update now" })));
    // The fake relaunch comes back at once, so the dialog keeps the last progress.
    await update.finish([
      { event: "Started", data: {} },
      { event: "Progress", data: { chunkLength: 1000 } },
    ]);
    const dialog = screen.getByRole("dialog", { name: "Update progress" });
    expect(within(dialog).getByRole("status")).toHaveTextContent(/^Downloading update…$/);
    expect(within(dialog).getByRole("progressbar")).not.toHaveAttribute("aria-valuenow");
    expect(dialog.querySelector("[data-pulsing='true']")).not.toBeNull();
  });

  it.each([
    [new Error("The signature of the update does not verify"), "The signature of the update does not verify"],
    [{}, INSTALL_FAILED_MESSAGE],
  ])("ends a failed install (%s) with an error toast and offers again from the menu", async (failure, message) => {
    const update = fakeUpdate("0.14.0");
    const h = await mountManager(platformOffering([update]));
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Update now" })));
    await update.finish([{ event: "Started", data: { contentLength: 10 } }], failure);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(toastTexts(h)).toEqual([`error: ${message}`]);
    await chooseMenuItem(h);
    expect(screen.getByRole("dialog", { name: "Update available" })).toBeInTheDocument();
  });

  it("stops listening to the menu when it goes away", async () => {
    const platform = platformOffering([null]);
    let checks = 0;
    const check = platform.updater.check;
    platform.updater.check = async () => {
      checks += 1;
      return check();
    };
    const h = await mountManager(platform);
    expect(checks).toBe(1);
    cleanup();
    await run(() => h.platform.fireEvent(UPDATE_MENU_REQUESTED, null));
    expect(checks).toBe(1);
  });
});
