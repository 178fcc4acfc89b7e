import { useId } from "react";
import type { VisualLayoutMode } from "../project/types";
import { ChoiceGroup, type ChoiceOption } from "./ChoiceGroup";
import { formatPhotoDurationSeconds, parsePhotoDurationSecondsText } from "./photoDuration";

const options: readonly ChoiceOption<VisualLayoutMode>[] = [
  {
    value: "match_audio",
    title: "Match music length",
    explanation:
      "Distribute photos evenly across the total music duration. Photo timing stays linked to the audio track.",
  },
  {
    value: "fixed_duration",
    title: "Fixed photo duration",
    explanation:
      "Each photo uses a fixed duration. Adjust duration per photo in the clip editor. Visual timing is independent of music.",
  },
];

export interface TimelineLayoutChoiceProps {
  value: VisualLayoutMode;
  onChange: (value: VisualLayoutMode) => void;
  defaultPhotoDurationMs: number;
  onCommitDefaultPhotoDuration: (ms: number) => void;
  name?: string;
  hideLegend?: boolean;
}

export function TimelineLayoutChoice({
  value,
  onChange,
  defaultPhotoDurationMs,
  onCommitDefaultPhotoDuration,
  name = "timeline-layout-mode",
  hideLegend,
}: TimelineLayoutChoiceProps) {
  const fieldId = useId();
  return (
    <div className="flex flex-col gap-3">
      <ChoiceGroup
        name={name}
        legend="Timeline layout"
        hideLegend={hideLegend}
        options={options}
        value={value}
        onChange={onChange}
      />
      <div className="flex flex-col gap-1">
        <label htmlFor={fieldId} className="text-sm font-medium text-text">
          Default photo duration (seconds)
        </label>
        {/* Keyed by the stored value so the field starts over whenever the default changes. */}
        <input
          key={defaultPhotoDurationMs}
          id={fieldId}
          type="number"
          min={0.1}
          step={0.1}
          aria-label="Default photo duration in seconds"
          defaultValue={formatPhotoDurationSeconds(defaultPhotoDurationMs)}
          onBlur={(event) => {
            const ms = parsePhotoDurationSecondsText(event.currentTarget.value);
            if (ms !== null) onCommitDefaultPhotoDuration(ms);
          }}
          className="w-32 rounded-md border border-border bg-surface px-2 py-1 text-sm text-text"
        />
        <p className="text-xs text-text-muted">Applies to all photos on the timeline when you change this value.</p>
      </div>
    </div>
  );
}
