import type { ClipRemovalSettings } from "../project/types";
import { ChoiceGroup, type ChoiceOption } from "./ChoiceGroup";

export type AfterRemoveVisualMode = ClipRemovalSettings["defaultImageDeleteAvMode"];
export type VisualLabel = "photos" | "visuals";

function optionsFor(label: VisualLabel): ChoiceOption<AfterRemoveVisualMode>[] {
  const forPhotos = label === "photos";
  return [
    {
      value: "trim",
      title: "Trim music",
      explanation: forPhotos
        ? "Remaining photos keep their timing. Music is trimmed to the new last photo and fades out when that photo ends."
        : "Remaining visuals keep their timing. Music is trimmed to the new last clip and fades out when that clip ends.",
    },
    {
      value: "stretch",
      title: "Stretch visuals",
      explanation: forPhotos
        ? "Remaining photos expand or shrink to match the current music length."
        : "Remaining visuals expand or shrink to match the current music length.",
    },
  ];
}

export interface AfterRemoveVisualChoiceProps {
  value: AfterRemoveVisualMode;
  onChange: (value: AfterRemoveVisualMode) => void;
  name?: string;
  hideLegend?: boolean;
  visualLabel?: VisualLabel;
  legend?: string;
}

export function AfterRemoveVisualChoice({
  value,
  onChange,
  name = "image-delete-av-mode",
  hideLegend,
  visualLabel = "photos",
  legend = "After removing this clip",
}: AfterRemoveVisualChoiceProps) {
  return (
    <ChoiceGroup
      name={name}
      legend={legend}
      hideLegend={hideLegend}
      options={optionsFor(visualLabel)}
      value={value}
      onChange={onChange}
    />
  );
}
