// Leaving the open project: every request, with every state of the project and every answer.
import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { controllerWithProject, mountStore, run, type Harness, setUpWholeStoreTests } from "../testing/storeHarness";
import { newProjectDocument } from "../../project";
import { EMPTY_SNAPSHOT } from "../types";
import { PROJECT_FILE, makeDirty, newProject } from "../testing/storeScenarios";

setUpWholeStoreTests();

describe("the guard", () => {
  type Intent = "new" | "open" | "close" | "quit";
  const request = (h: Harness, intent: Intent) => {
    switch (intent) {
      case "new":
        return h.store.requestCreateNewProject();
      case "open":
        return h.store.requestOpenProject();
      case "close":
        return h.store.requestCloseProject();
      case "quit":
        return h.store.requestCloseApp();
    }
  };
  /** Whether the guarded action ran. */
  const actionRan = (h: Harness, intent: Intent, destroyed: () => number) => {
    switch (intent) {
      case "new":
        return screen.queryByRole("dialog", { name: "Create project" }) !== null;
      case "open":
        return h.platform.calls.open.length > 0;
      case "close":
        return h.store.project === null;
      case "quit":
        return destroyed() > 0;
    }
  };

  async function setUp(state: "clean" | "dirty" | "draft" | "exporting") {
    const h = mountStore();
    let destroyed = 0;
    h.platform.window.destroy = async () => {
      destroyed += 1;
    };
    await newProject(h);
    h.platform.calls.open.length = 0;
    if (state === "dirty") await makeDirty(h);
    if (state === "draft") await run(() => h.store.registerPendingDraft(1));
    if (state === "exporting") await run(() => h.store.beginExport());
    return { h, destroyed: () => destroyed };
  }

  const intents: Intent[] = ["new", "open", "close", "quit"];

  it.each(intents)("%s runs at once on a clean project", async (intent) => {
    const { h, destroyed } = await setUp("clean");
    await run(() => request(h, intent));
    expect(screen.queryByRole("dialog", { name: "Unsaved changes" })).toBeNull();
    expect(actionRan(h, intent, destroyed)).toBe(true);
  });

  it.each(intents)("%s during an export shows only the export dialog", async (intent) => {
    const { h, destroyed } = await setUp("exporting");
    await makeDirty(h);
    await run(() => request(h, intent));
    const dialog = screen.getByRole("dialog", { name: "Export in progress" });
    expect(screen.queryByRole("dialog", { name: "Unsaved changes" })).toBeNull();
    expect(actionRan(h, intent, destroyed)).toBe(false);
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "OK" })));
    expect(screen.queryByRole("dialog", { name: "Export in progress" })).toBeNull();
  });

  const table: [Intent, "dirty" | "draft", "Cancel" | "Don't Save" | "Save", boolean][] = [];
  for (const intent of intents) {
    for (const state of ["dirty", "draft"] as const) {
      // A save cannot commit a text field still being edited, so with a draft open "Save" runs nothing.
      table.push(
        [intent, state, "Cancel", false],
        [intent, state, "Don't Save", true],
        [intent, state, "Save", state === "dirty"],
      );
    }
  }

  it.each(table)("%s with a %s project, answered %s, runs: %s", async (intent, state, answer, runs) => {
    const { h, destroyed } = await setUp(state);
    await run(() => request(h, intent));
    const dialog = screen.getByRole("dialog", { name: "Unsaved changes" });
    const question = intent === "quit" ? "before quitting?" : "before continuing?";
    expect(dialog.textContent).toContain(`Save changes to ${h.store.project!.name} ${question}`);
    expect(actionRan(h, intent, destroyed)).toBe(false);
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: answer })));
    expect(screen.queryByRole("dialog", { name: "Unsaved changes" })).toBeNull();
    expect(actionRan(h, intent, destroyed)).toBe(runs);
    if (answer === "Save" && state === "dirty") {
      expect(await h.platform.fs.readTextFile(PROJECT_FILE)).toContain(`"name": "Beach Trip x"`);
    }
  });

  it("Save on a project without a path asks for one; cancelling keeps the project open and dirty", async () => {
    const { controller, platform } = controllerWithProject({ filePath: null });
    controller.document.updateProjectName("Never saved");
    expect(controller.requestCloseProject()).toEqual({
      kind: "unsaved",
      question: { intent: "closeProject", projectName: "Never saved" },
    });
    expect(controller.guard.hasPendingSwitch).toBe(true);
    expect(await controller.saveThenContinue()).toBe(true);
    expect(platform.calls.save).toHaveLength(1);
    expect(controller.guard.hasPendingSwitch).toBe(false);
    expect(controller.snapshot.project?.name).toBe("Never saved");
    expect(controller.snapshot.isDirty).toBe(true);
  });

  it("the question closes once its Save ended, even when the project stays dirty", async () => {
    const h = mountStore({ initialSnapshot: { ...EMPTY_SNAPSHOT, project: newProjectDocument("Test") } });
    await run(() => h.store.updateProjectName("Never saved"));
    await run(() => h.store.requestCloseProject());
    const dialog = screen.getByRole("dialog", { name: "Unsaved changes" });
    expect(dialog.textContent).toContain("Save changes to Never saved before continuing?");
    await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Save" })));
    expect(h.platform.calls.save).toHaveLength(1);
    expect(screen.queryByRole("dialog", { name: "Unsaved changes" })).toBeNull();
    expect(h.store.project?.name).toBe("Never saved");
    expect(h.store.isDirty).toBe(true);
  });

  it("a recent project that cannot be opened keeps the open project", async () => {
    const h = mountStore();
    await newProject(h);
    await run(() => h.store.requestOpenProjectAtPath("/gone/x.slideshow.json"));
    expect(h.store.project?.name).toBe("Beach Trip");
    expect(h.store.lastError).toEqual({
      kind: "io_error",
      message: "No such file or directory: /gone/x.slideshow.json",
    });
  });

  it("a failed save keeps the action undone", async () => {
    const { h } = await setUp("dirty");
    h.platform.fs.writeTextFile = async () => {
      throw new Error("read-only");
    };
    await run(() => h.store.requestCloseProject());
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(h.store.project).not.toBeNull();
    expect(h.store.lastError).toEqual({ kind: "io_error", message: "read-only" });
  });

  it("a quit that was allowed lets one close request through", async () => {
    const { h } = await setUp("dirty");
    expect(h.store.shouldBlockAppClose()).toBe(true);
    await run(() => h.store.requestCloseApp());
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Don't Save" })));
    expect(h.store.consumeAppCloseAllowance()).toBe(true);
    expect(h.store.consumeAppCloseAllowance()).toBe(false);
  });
});
