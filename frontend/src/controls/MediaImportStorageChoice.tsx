import type { MediaStorage } from "../project/types";
import { ChoiceGroup, type ChoiceOption } from "./ChoiceGroup";

export type MediaImportStorage = MediaStorage;

const options: readonly ChoiceOption<MediaImportStorage>[] = [
  {
    value: "in_place",
    title: "Use files in place",
    explanation: "Reference files from their current location on disk.",
  },
  {
    value: "project_copy",
    title: "Copy to project folder",
    explanation: "Copy files into the project folder so the slideshow can be moved independently.",
  },
];

export interface MediaImportStorageChoiceProps {
  value: MediaImportStorage;
  onChange: (value: MediaImportStorage) => void;
  name?: string;
  hideLegend?: boolean;
  disabled?: boolean;
}

export function MediaImportStorageChoice({
  value,
  onChange,
  name = "media-import-storage",
  hideLegend,
  disabled,
}: MediaImportStorageChoiceProps) {
  return (
    <ChoiceGroup
      name={name}
      legend="When adding media files"
      hideLegend={hideLegend}
      options={options}
      value={value}
      onChange={onChange}
      disabled={disabled}
    />
  );
}
