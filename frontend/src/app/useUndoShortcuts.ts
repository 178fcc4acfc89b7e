import { useEffect, useRef } from "react";
import { pick, useProjectStore } from "../store";

// Inputs that are pressed rather than typed into: Space works them.
const PRESSED_INPUT_TYPES = new Set(["button", "checkbox", "color", "file", "image", "radio", "reset", "submit"]);
// Inputs that take no typed text: undo from the keyboard must still work
// right after one of them (a volume slider, a checkbox) was used.
const UNTYPED_INPUT_TYPES = new Set([...PRESSED_INPUT_TYPES, "hidden", "range"]);

/** True for a text input, text area, select or editable content: where the keys edit the field itself. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLInputElement) return !UNTYPED_INPUT_TYPES.has(target.type);
  return target.tagName === "TEXTAREA" || target.tagName === "SELECT";
}

/**
 * True where a plain key belongs to the field itself: an editable field, or
 * an input that Space presses (it ticks a checkbox). A slider takes neither
 * Space nor Delete, so the window's keys still work right after one moved.
 */
export function takesPlainKeys(target: EventTarget | null): boolean {
  return isEditableTarget(target) || (target instanceof HTMLInputElement && PRESSED_INPUT_TYPES.has(target.type));
}

// Screens that show the reason of a refused edit clear it after an undo or a
// redo, whether it came from their own buttons or from the keyboard.
const HISTORY_STEP_EVENT = "tessavolta:history-step";

/** Calls `onStep` after every undo or redo taken from the keyboard. */
export function useKeyboardHistoryStep(onStep: () => void): void {
  const latest = useRef(onStep);
  latest.current = onStep;
  useEffect(() => {
    const listener = () => latest.current();
    window.addEventListener(HISTORY_STEP_EVENT, listener);
    return () => window.removeEventListener(HISTORY_STEP_EVENT, listener);
  }, []);
}

/**
 * Ctrl/Cmd+Z undoes, Ctrl/Cmd+Shift+Z and Ctrl/Cmd+Y redo. Keys are taken by
 * their physical position so the shortcuts stay put on any keyboard layout.
 */
export function useUndoShortcuts(): void {
  const store = useProjectStore(pick("project", "canUndo", "canRedo", "undo", "redo"));
  const latest = useRef(store);
  latest.current = store;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const s = latest.current;
      if (!s.project || isEditableTarget(event.target)) return;
      if (!event.metaKey && !event.ctrlKey) return;
      let act: (() => void) | null = null;
      if (event.code === "KeyZ" && !event.shiftKey) act = s.canUndo ? s.undo : null;
      else if (event.code === "KeyZ" && event.shiftKey) act = s.canRedo ? s.redo : null;
      else if (event.code === "KeyY" && !event.shiftKey) act = s.canRedo ? s.redo : null;
      if (!act) return;
      event.preventDefault();
      act();
      window.dispatchEvent(new Event(HISTORY_STEP_EVENT));
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
