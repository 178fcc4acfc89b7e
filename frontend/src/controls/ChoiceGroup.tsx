// The bordered two-option radio cards shared by the named choice groups.

export interface ChoiceOption<T> {
  value: T;
  title: string;
  explanation: string;
}

export interface ChoiceGroupProps<T> {
  name: string;
  legend: string;
  hideLegend?: boolean;
  options: readonly ChoiceOption<T>[];
  value: T;
  onChange: (value: T) => void;
  disabled?: boolean;
}

export function ChoiceGroup<T extends string | boolean>({
  name,
  legend,
  hideLegend = false,
  options,
  value,
  onChange,
  disabled = false,
}: ChoiceGroupProps<T>) {
  return (
    <fieldset className="m-0 flex min-w-0 flex-col gap-2 border-0 p-0">
      <legend className={hideLegend ? "sr-only" : "mb-1 text-sm font-medium text-text"}>{legend}</legend>
      {options.map((option) => {
        const checked = option.value === value;
        return (
          <label
            key={String(option.value)}
            className={`flex cursor-pointer items-start gap-3 rounded-lg border p-3 transition-colors ${
              checked ? "border-primary bg-surface-raised" : "border-border bg-surface hover:bg-surface-raised"
            } ${disabled ? "cursor-not-allowed opacity-60" : ""}`}
          >
            <input
              type="radio"
              // Drawn by hand: the web view's native radio is a solid white disc when
              // unselected, which on the dark theme reads as the selected one.
              className="mt-0.5 grid size-4 shrink-0 cursor-[inherit] appearance-none place-content-center rounded-full border-2 border-text-muted bg-transparent before:size-2 before:scale-0 before:rounded-full before:bg-primary before:content-[''] checked:border-primary checked:before:scale-100 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary"
              name={name}
              value={String(option.value)}
              checked={checked}
              disabled={disabled}
              onChange={() => onChange(option.value)}
            />
            <span className="flex flex-col gap-0.5">
              <span className="text-sm font-medium text-text">{option.title}</span>
              <span className="text-xs text-text-muted">{option.explanation}</span>
            </span>
          </label>
        );
      })}
    </fieldset>
  );
}
