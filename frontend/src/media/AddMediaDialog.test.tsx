import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AddMediaDialog, type AddMediaDialogProps } from "./AddMediaDialog";

afterEach(cleanup);

function setup(overrides: Partial<AddMediaDialogProps> = {}) {
  const props: AddMediaDialogProps = {
    target: "visuals",
    defaultStorage: "in_place",
    onPickFolder: vi.fn(async () => "/photos/trip"),
    onPickFiles: vi.fn(async () => ["/a.jpg", "/b.jpg"]),
    onImport: vi.fn(),
    onCancel: vi.fn(),
    ...overrides,
  };
  const view = render(<AddMediaDialog {...props} />);
  return { props, view, user: userEvent.setup() };
}

describe("AddMediaDialog", () => {
  it("imports a chosen folder with the chosen storage", async () => {
    const { props, user } = setup();
    expect(screen.getByRole("dialog", { name: "Add visual files" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Import" })).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Add folder" }));
    expect(screen.getByText("Folder: /photos/trip")).toBeInTheDocument();
    const inPlace = screen.getByRole("radio", { name: /Use files in place/ });
    expect(inPlace).toBeChecked();
    expect(inPlace).toHaveAttribute("name", "add-media-storage");
    await user.click(screen.getByRole("radio", { name: /Copy to project folder/ }));
    await user.click(screen.getByRole("button", { name: "Import" }));
    expect(props.onImport).toHaveBeenCalledWith({
      sourceType: "folder",
      sourcePaths: ["/photos/trip"],
      storage: "project_copy",
    });
  });

  it("asks for the target's extensions and counts the chosen files", async () => {
    const { props, user } = setup({ target: "audio", onPickFiles: vi.fn(async () => ["/one.mp3"]) });
    expect(screen.getByRole("dialog", { name: "Add audio files" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Add specific files" }));
    expect(props.onPickFiles).toHaveBeenCalledWith(["mp4", "mp3", "m4a", "wav"]);
    expect(screen.getByText("1 file selected")).toBeInTheDocument();
  });

  it.each([[null], [[]]])("changes nothing when the file choice is %j", async (answer) => {
    const { user } = setup({ onPickFiles: vi.fn(async () => answer) });
    await user.click(screen.getByRole("button", { name: "Add specific files" }));
    expect(screen.getByRole("button", { name: "Add folder" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Back" })).not.toBeInTheDocument();
  });

  it("goes back to the source choice with the storage reset to the default", async () => {
    const { props, user } = setup({ defaultStorage: "project_copy" });
    await user.click(screen.getByRole("button", { name: "Add specific files" }));
    expect(screen.getByText("2 files selected")).toBeInTheDocument();
    await user.click(screen.getByRole("radio", { name: /Use files in place/ }));
    await user.click(screen.getByRole("button", { name: "Back" }));
    await user.click(screen.getByRole("button", { name: "Add folder" }));
    expect(screen.getByRole("radio", { name: /Copy to project folder/ })).toBeChecked();
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(props.onCancel).toHaveBeenCalledTimes(1);
  });

  it("disables every button while submitting", async () => {
    const { view, props, user } = setup();
    await user.click(screen.getByRole("button", { name: "Add folder" }));
    view.rerender(<AddMediaDialog {...props} submitting />);
    expect(screen.getByRole("button", { name: "Importing…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Back" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
    for (const radio of screen.getAllByRole("radio")) expect(radio).toBeDisabled();
  });
});
