import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(cleanup);
import { AfterRemoveVisualChoice } from "./AfterRemoveVisualChoice";
import { CopiedFileDeleteChoice } from "./CopiedFileDeleteChoice";
import { MediaImportStorageChoice } from "./MediaImportStorageChoice";
import { TimelineLayoutChoice } from "./TimelineLayoutChoice";
import { parsePhotoDurationSecondsText } from "./photoDuration";

describe("MediaImportStorageChoice", () => {
  it("reports the picked option and shares one radio name", async () => {
    const onChange = vi.fn();
    render(<MediaImportStorageChoice value="in_place" onChange={onChange} />);
    expect(screen.getByRole("group", { name: "When adding media files" })).toBeInTheDocument();
    const inPlace = screen.getByRole("radio", { name: /Use files in place/ });
    const copy = screen.getByRole("radio", { name: /Copy to project folder/ });
    expect(inPlace).toBeChecked();
    expect(inPlace).toHaveAttribute("name", "media-import-storage");
    expect(copy).toHaveAttribute("name", "media-import-storage");
    expect(
      screen.getByText("Copy files into the project folder so the slideshow can be moved independently."),
    ).toBeVisible();
    await userEvent.click(copy);
    expect(onChange).toHaveBeenCalledWith("project_copy");
  });

  it("disables both inputs and can hide its legend", () => {
    render(
      <MediaImportStorageChoice value="in_place" onChange={() => {}} disabled hideLegend name="add-media-storage" />,
    );
    for (const radio of screen.getAllByRole("radio")) {
      expect(radio).toBeDisabled();
      expect(radio).toHaveAttribute("name", "add-media-storage");
    }
    expect(screen.getByText("When adding media files")).toHaveClass("sr-only");
  });
});

describe("AfterRemoveVisualChoice", () => {
  it.each([
    [
      undefined,
      "Remaining photos keep their timing. Music is trimmed to the new last photo and fades out when that photo ends.",
      "Remaining photos expand or shrink to match the current music length.",
    ],
    [
      "visuals" as const,
      "Remaining visuals keep their timing. Music is trimmed to the new last clip and fades out when that clip ends.",
      "Remaining visuals expand or shrink to match the current music length.",
    ],
  ])("words both explanations for the label %s", (visualLabel, trimText, stretchText) => {
    render(<AfterRemoveVisualChoice value="trim" onChange={() => {}} visualLabel={visualLabel} />);
    expect(screen.getByText(trimText)).toBeInTheDocument();
    expect(screen.getByText(stretchText)).toBeInTheDocument();
    expect(screen.getByRole("radio", { name: /Trim music/ })).toHaveAttribute("name", "image-delete-av-mode");
  });
});

describe("CopiedFileDeleteChoice", () => {
  it("maps its two cards to true and false", async () => {
    const onChange = vi.fn();
    render(<CopiedFileDeleteChoice value={false} onChange={onChange} />);
    expect(screen.getByRole("radio", { name: /Keep file in project folder/ })).toBeChecked();
    await userEvent.click(screen.getByRole("radio", { name: /Delete file from project folder/ }));
    expect(onChange).toHaveBeenCalledWith(true);
    expect(screen.getByRole("group", { name: "Copied file on disk" })).toBeInTheDocument();
  });
});

describe("TimelineLayoutChoice", () => {
  function setup(defaultPhotoDurationMs = 6000) {
    const onCommit = vi.fn();
    const onChange = vi.fn();
    const view = render(
      <TimelineLayoutChoice
        value="match_audio"
        onChange={onChange}
        defaultPhotoDurationMs={defaultPhotoDurationMs}
        onCommitDefaultPhotoDuration={onCommit}
      />,
    );
    const field = screen.getByLabelText("Default photo duration in seconds") as HTMLInputElement;
    return { onCommit, onChange, field, view };
  }

  it("shows the default in seconds with one decimal and commits on blur", async () => {
    const { onCommit, field } = setup(6000);
    expect(field.value).toBe("6.0");
    expect(field).toHaveAttribute("min", "0.1");
    expect(field).toHaveAttribute("step", "0.1");
    await userEvent.clear(field);
    await userEvent.type(field, "2.25");
    expect(onCommit).not.toHaveBeenCalled();
    await userEvent.tab();
    expect(onCommit).toHaveBeenCalledWith(2250);
  });

  it.each(["0", "", "0.0004"])("ignores %j and keeps the text", async (text) => {
    const { onCommit, field } = setup(6000);
    await userEvent.clear(field);
    if (text) await userEvent.type(field, text);
    await userEvent.tab();
    expect(onCommit).not.toHaveBeenCalled();
    expect(field.value).toBe(text);
  });

  it("starts over with the new value when the default changes", () => {
    const { view } = setup(6000);
    view.rerender(
      <TimelineLayoutChoice
        value="fixed_duration"
        onChange={() => {}}
        defaultPhotoDurationMs={2250}
        onCommitDefaultPhotoDuration={() => {}}
      />,
    );
    expect((screen.getByLabelText("Default photo duration in seconds") as HTMLInputElement).value).toBe("2.3");
    expect(screen.getByRole("radio", { name: /Fixed photo duration/ })).toBeChecked();
  });
});

describe("parsePhotoDurationSecondsText", () => {
  it.each([
    ["2.25", 2250],
    [" 0.1 ", 100],
    ["0.0005", 1],
    ["0.0004", null],
    ["0", null],
    ["-1", null],
    ["", null],
    ["abc", null],
    ["Infinity", null],
  ])("%j gives %j", (text, expected) => {
    expect(parsePhotoDurationSecondsText(text)).toBe(expected);
  });
});
