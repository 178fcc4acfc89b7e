import { useEffect, useId, useState } from "react";

export interface SelectOption<T extends string> {
  value: T;
  label: string;
  disabled?: boolean;
}

export function SelectField<T extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T;
  options: ReadonlyArray<SelectOption<T>>;
  onChange: (value: T) => void;
}) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-sm font-medium text-text">
        {label}
      </label>
      <div className="relative">
        <select
          id={id}
          value={value}
          onChange={(event) => onChange(event.target.value as T)}
          className="w-full appearance-none rounded-md border border-border bg-surface py-1.5 pr-8 pl-2 text-sm text-text scheme-dark"
        >
          {options.map((option) => (
            <option key={option.value} value={option.value} disabled={option.disabled}>
              {option.label}
            </option>
          ))}
        </select>
        <span
          aria-hidden="true"
          className="pointer-events-none absolute top-1/2 right-2 -translate-y-1/2 text-xs text-text-muted"
        >
          ▾
        </span>
      </div>
    </div>
  );
}

/** The number a field's text stands for, or null when it is empty, not finite or below the minimum. */
export function parseNumberFieldText(text: string, min: number): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const value = Number(trimmed);
  if (!Number.isFinite(value) || value < min) return null;
  return value;
}

/**
 * A labelled number input. Each change that reads as a number at or above the
 * minimum is written; empty or invalid text stays in the field and is not
 * written, since the project cannot be saved with such a value.
 */
export function NumberField({
  label,
  value,
  min,
  hint,
  onChange,
}: {
  label: string;
  value: number;
  min: number;
  hint?: string;
  onChange: (value: number) => void;
}) {
  const id = useId();
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((current) => (parseNumberFieldText(current, min) === value ? current : String(value)));
  }, [value, min]);
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-sm font-medium text-text">
        {label}
      </label>
      <input
        id={id}
        type="number"
        min={min}
        value={text}
        onChange={(event) => {
          const next = event.target.value;
          setText(next);
          const parsed = parseNumberFieldText(next, min);
          if (parsed !== null) onChange(parsed);
        }}
        onBlur={() => setText((current) => (parseNumberFieldText(current, min) === null ? String(value) : current))}
        className="w-40 rounded-md border border-border bg-surface px-2 py-1.5 text-sm text-text scheme-dark"
      />
      {hint ? <p className="text-xs text-text-muted">{hint}</p> : null}
    </div>
  );
}
