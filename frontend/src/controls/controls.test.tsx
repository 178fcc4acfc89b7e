import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(cleanup);
import { AppIcon, appIconNames } from "./AppIcon";
import { IconButton } from "./IconButton";
import { primaryButtonStyle, secondaryButtonStyle } from "./buttonStyles";

describe("IconButton", () => {
  it("never submits the form it sits in", async () => {
    const onSubmit = vi.fn((event: { preventDefault(): void }) => event.preventDefault());
    const onClick = vi.fn();
    render(
      <form onSubmit={onSubmit}>
        <IconButton label="Save" icon="save" onClick={onClick} />
      </form>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("exposes its label, pressed state and disabled state", async () => {
    const onClick = vi.fn();
    render(<IconButton label="Zoom in" icon="zoomIn" pressed disabled onClick={onClick} title="Zoom" />);
    const button = screen.getByRole("button", { name: "Zoom in" });
    expect(button).toHaveAttribute("aria-pressed", "true");
    expect(button).toHaveAttribute("title", "Zoom");
    expect(button).toBeDisabled();
    expect(button.className).toContain("disabled:opacity-50");
    expect(button).not.toHaveTextContent("Zoom in");
    await userEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });

  it("shows its label beside the icon on request and picks the tone style", () => {
    render(
      <>
        <IconButton label="New" icon="filePlus" showLabel tone="primary" />
        <IconButton label="Open" icon="folder" />
        <IconButton label="Delete" icon="trash" tone="danger" />
      </>,
    );
    expect(screen.getByRole("button", { name: "New" })).toHaveTextContent("New");
    expect(screen.getByRole("button", { name: "New" }).className).toContain(primaryButtonStyle("sm"));
    expect(screen.getByRole("button", { name: "Open" }).className).toContain(secondaryButtonStyle("sm"));
    expect(screen.getByRole("button", { name: "Delete" }).className).toContain("text-red-300");
    expect(screen.getByRole("button", { name: "Open" })).toHaveAttribute("aria-pressed", "false");
  });
});

describe("AppIcon", () => {
  it("has a glyph for each of its 33 names, hidden from assistive technology", () => {
    expect(appIconNames).toHaveLength(33);
    const { container } = render(
      <div>
        {appIconNames.map((name) => (
          <AppIcon key={name} name={name} />
        ))}
      </div>,
    );
    const svgs = container.querySelectorAll("svg");
    expect(svgs).toHaveLength(33);
    for (const svg of svgs) {
      expect(svg).toHaveAttribute("aria-hidden", "true");
      expect(svg).toHaveAttribute("focusable", "false");
      expect(svg).toHaveAttribute("stroke-width", "1.5");
      expect(svg).toHaveAttribute("width", "18");
    }
  });
});
