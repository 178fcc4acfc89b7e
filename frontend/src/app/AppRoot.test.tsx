import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setPlatform } from "../platform";
import { createFakePlatform } from "../platform/fake";
import type { CloseRequestedEvent } from "../platform/types";
import { useProjectStore } from "../store";
import { AppRoot } from "./AppRoot";

// These tests mount the whole store over the in-memory platform; leave room on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);

async function settle() {
  await act(async () => {
    for (let i = 0; i < 30; i += 1) await Promise.resolve();
  });
}

describe("AppRoot", () => {
  it("mounts the shell inside the providers and guards the window's close request", async () => {
    const platform = createFakePlatform();
    let onClose: ((event: CloseRequestedEvent) => void | Promise<void>) | null = null;
    platform.window.onCloseRequested = async (handler) => {
      onClose = handler;
      return () => {};
    };
    let destroyed = 0;
    platform.window.destroy = async () => {
      destroyed += 1;
    };
    setPlatform(platform);
    render(<AppRoot />);
    await settle();
    expect(screen.getByRole("heading", { name: "Open or create a project" })).toBeInTheDocument();
    expect(onClose).not.toBeNull();

    // Nothing open: the close goes on.
    let prevented = false;
    await act(async () => {
      await onClose!({ preventDefault: () => (prevented = true) });
    });
    expect(prevented).toBe(false);

    // A new project with an open name edit: the close is stopped and the store asks.
    platform.fs.seedDir("/tmp/shows");
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    fireEvent.change(screen.getByLabelText("Project name"), { target: { value: "Quit Test" } });
    platform.script.openAnswers.push("/tmp/shows");
    fireEvent.click(screen.getByRole("button", { name: "Select parent folder" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    await settle();
    fireEvent.mouseDown(screen.getByRole("textbox", { name: "Project name" }));
    await act(async () => {
      await onClose!({ preventDefault: () => (prevented = true) });
    });
    expect(prevented).toBe(true);
    expect(screen.getByRole("dialog", { name: "Unsaved changes" })).toHaveTextContent(
      "Save changes to Quit Test before quitting?",
    );
    fireEvent.click(screen.getByRole("button", { name: "Don't Save" }));
    await settle();
    expect(destroyed).toBe(1);

    // The close that destroying the window raises is let through once.
    prevented = false;
    await act(async () => {
      await onClose!({ preventDefault: () => (prevented = true) });
    });
    expect(prevented).toBe(false);
  });

  it("useProjectStore outside its provider names the provider", () => {
    function Orphan() {
      useProjectStore();
      return null;
    }
    expect(() => render(<Orphan />)).toThrow("useProjectStore must be used within ProjectStoreProvider");
  });
});
