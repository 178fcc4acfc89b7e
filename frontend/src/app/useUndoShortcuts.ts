import { useEffect, useRef } from "react";
import { pick, useProjectStore } from "../store";

/** True for a text input, text area, select or editable content. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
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
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
