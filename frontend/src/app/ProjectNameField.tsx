import { useEffect, useRef, useState } from "react";

export interface ProjectNameFieldProps {
  value: string;
  onCommit: (text: string) => void;
  onEditStart: () => void;
  onEditEnd: () => void;
}

/** The project's name, read-only until pressed; Enter or leaving commits, Escape cancels. */
export function ProjectNameField({ value, onCommit, onEditStart, onEditEnd }: ProjectNameFieldProps) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(value);
  const input = useRef<HTMLInputElement>(null);
  const editingRef = useRef(false);
  const endRef = useRef(onEditEnd);
  endRef.current = onEditEnd;

  useEffect(() => {
    if (!editingRef.current) setText(value);
  }, [value]);

  // An edit still open when the field goes away must still be counted as ended.
  useEffect(
    () => () => {
      if (editingRef.current) endRef.current();
    },
    [],
  );

  const start = () => {
    if (editingRef.current) return;
    editingRef.current = true;
    setEditing(true);
    setText(value);
    onEditStart();
    requestAnimationFrame(() => {
      if (!editingRef.current) return;
      input.current?.focus();
      input.current?.select();
    });
  };

  const finish = (commit: boolean) => {
    if (!editingRef.current) return;
    editingRef.current = false;
    onEditEnd();
    setEditing(false);
    if (commit) onCommit(text);
    else setText(value);
  };

  return (
    <input
      ref={input}
      type="text"
      aria-label="Project name"
      value={editing ? text : value}
      readOnly={!editing}
      onMouseDown={() => {
        if (!editingRef.current) start();
      }}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (!editingRef.current) {
          // Keyboard users open the edit with Enter, as a press would.
          if (event.key === "Enter") {
            event.preventDefault();
            start();
          }
          return;
        }
        if (event.key === "Enter") {
          event.preventDefault();
          finish(true);
        } else if (event.key === "Escape") {
          event.preventDefault();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
      className={`w-full min-w-0 rounded-md border bg-transparent px-1.5 py-0.5 text-xl font-semibold text-text outline-none ${
        editing ? "border-primary bg-bg" : "cursor-text border-transparent hover:border-border"
      }`}
    />
  );
}
