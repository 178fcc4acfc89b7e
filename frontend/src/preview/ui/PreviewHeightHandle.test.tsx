import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PreviewHeightHandle } from "./PreviewHeightHandle";

afterEach(cleanup);

function handle(valuePx: number, measuredPx: number) {
  const onHeightChange = vi.fn();
  const onHeightCommit = vi.fn();
  render(
    <PreviewHeightHandle
      valuePx={valuePx}
      containerWidthPx={1000}
      containerHeightPx={700}
      measureHeightPx={() => measuredPx}
      onHeightChange={onHeightChange}
      onHeightCommit={onHeightCommit}
    />,
  );
  return { separator: screen.getByRole("separator", { name: "Resize preview height" }), onHeightCommit };
}

describe("preview height handle", () => {
  // In a 1000×700 container the height runs from 160 to 444.
  it.each([
    { valuePx: 300, measuredPx: 250, key: "ArrowDown", committed: 316 },
    { valuePx: 0, measuredPx: 250, key: "ArrowDown", committed: 266 },
    { valuePx: 0, measuredPx: 250, key: "ArrowUp", committed: 234 },
    // A canvas frame with no height counts as 160 high.
    { valuePx: 0, measuredPx: 0, key: "ArrowDown", committed: 176 },
    { valuePx: 0, measuredPx: 0, key: "ArrowUp", committed: 160 },
    { valuePx: 0, measuredPx: 0, key: "End", committed: 444 },
  ])("starts from $valuePx px (measured $measuredPx px): $key commits $committed px", (c) => {
    const { separator, onHeightCommit } = handle(c.valuePx, c.measuredPx);
    fireEvent.keyDown(separator, { key: c.key });
    expect(onHeightCommit).toHaveBeenCalledWith(c.committed);
  });

  it("a drag from a frame with no height starts at 160", () => {
    const { separator, onHeightCommit } = handle(0, 0);
    fireEvent.pointerDown(separator, { button: 0, clientY: 100, pointerId: 1 });
    fireEvent.pointerUp(separator, { clientY: 140, pointerId: 1 });
    expect(onHeightCommit).toHaveBeenCalledWith(200);
  });
});
