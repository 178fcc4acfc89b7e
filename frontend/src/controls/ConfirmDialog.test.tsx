import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";
import { dangerButtonStyle, primaryButtonStyle, yellowButtonStyle } from "./buttonStyles";

afterEach(cleanup);

function show(props: Partial<ConfirmDialogProps> = {}) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  const view = render(
    <ConfirmDialog
      label="Confirm thing"
      title="Do the thing?"
      confirmLabel="Do it"
      onConfirm={onConfirm}
      onCancel={onCancel}
      {...props}
    >
      <p>The thing will be done.</p>
    </ConfirmDialog>,
  );
  const dialog = screen.getByRole("dialog", { name: "Confirm thing" });
  return { view, dialog, onConfirm, onCancel };
}

describe("ConfirmDialog", () => {
  it("shows the question and answers each button with its own call", async () => {
    const { dialog, onConfirm, onCancel } = show();
    expect(within(dialog).getByRole("heading", { name: "Do the thing?" })).toBeInTheDocument();
    expect(within(dialog).getByText("The thing will be done.")).toBeInTheDocument();
    expect(
      within(dialog)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Cancel", "Do it"]);
    await userEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
    await userEvent.click(within(dialog).getByRole("button", { name: "Do it" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it("places further buttons between Cancel and the confirming one", () => {
    const { dialog } = show({ otherActions: <button type="button">Skip</button> });
    expect(
      within(dialog)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Cancel", "Skip", "Do it"]);
  });

  it.each([
    { name: "idle", props: {}, cancel: true, confirm: true },
    { name: "busy", props: { busy: true }, cancel: false, confirm: false },
    { name: "not yet allowed", props: { canConfirm: false }, cancel: true, confirm: false },
  ])("$name: which buttons can be pressed", ({ props, cancel, confirm }) => {
    const { dialog } = show(props);
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toHaveProperty("disabled", !cancel);
    expect(within(dialog).getByRole("button", { name: "Do it" })).toHaveProperty("disabled", !confirm);
  });

  it.each([
    { tone: undefined, style: primaryButtonStyle() },
    { tone: "caution" as const, style: yellowButtonStyle() },
    { tone: "danger" as const, style: dangerButtonStyle() },
  ])("the $tone tone picks its button look", ({ tone, style }) => {
    const { dialog } = show(tone === undefined ? {} : { tone });
    expect(within(dialog).getByRole("button", { name: "Do it" }).className).toBe(style);
  });

  it("is drawn in a raised layer only on request", () => {
    expect(show().view.container.firstElementChild?.className).not.toContain("z-[60]");
    cleanup();
    expect(show({ raised: true }).view.container.firstElementChild?.className).toContain("z-[60]");
  });
});
