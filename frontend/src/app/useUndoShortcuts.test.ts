import { describe, expect, it } from "vitest";
import { isEditableTarget, takesPlainKeys } from "./useUndoShortcuts";

function field(html: string): HTMLElement {
  const host = document.createElement("div");
  host.innerHTML = html;
  document.body.append(host);
  return host.firstElementChild as HTMLElement;
}

// Editable content is left to the window tests: the test document does not work out `isContentEditable`.
describe("editable targets", () => {
  it.each([
    ['<input type="text">', true, true],
    ["<input>", true, true],
    ['<input type="number">', true, true],
    ['<input type="search">', true, true],
    ["<textarea></textarea>", true, true],
    ["<select><option>a</option></select>", true, true],
    ['<input type="range">', false, false],
    ['<input type="checkbox">', false, true],
    ['<input type="radio">', false, true],
    ['<input type="button">', false, true],
    ["<button>x</button>", false, false],
    ["<div>x</div>", false, false],
  ])("%s: keys edit it %s, takes plain keys %s", (html, editable, plainKeys) => {
    const target = field(html);
    expect(isEditableTarget(target)).toBe(editable);
    expect(takesPlainKeys(target)).toBe(plainKeys);
  });

  it("a window or nothing is no editable target", () => {
    expect(isEditableTarget(window)).toBe(false);
    expect(isEditableTarget(null)).toBe(false);
  });
});
