import { ChoiceGroup, type ChoiceOption } from "./ChoiceGroup";

const options: readonly ChoiceOption<boolean>[] = [
  {
    value: true,
    title: "Delete file from project folder",
    explanation: "Remove the copied file from the project folder when you delete the clip.",
  },
  {
    value: false,
    title: "Keep file in project folder",
    explanation: "Leave the copied file in the project folder when you delete the clip.",
  },
];

export interface CopiedFileDeleteChoiceProps {
  value: boolean;
  onChange: (value: boolean) => void;
  name?: string;
  hideLegend?: boolean;
}

export function CopiedFileDeleteChoice({
  value,
  onChange,
  name = "copied-media-delete",
  hideLegend,
}: CopiedFileDeleteChoiceProps) {
  return (
    <ChoiceGroup
      name={name}
      legend="Copied file on disk"
      hideLegend={hideLegend}
      options={options}
      value={value}
      onChange={onChange}
    />
  );
}
