import type { AppIconName } from "../../controls";
import type { LibraryView } from "../../project/types";

export interface LibraryViewInfo {
  view: LibraryView;
  label: string;
  icon: AppIconName;
  /** Long edge the thumbnails are drawn at. */
  thumbnailLongEdgePx: number;
  gridClass: string;
}

export const LIBRARY_VIEWS: readonly LibraryViewInfo[] = [
  {
    view: "small",
    label: "Small",
    icon: "gridSmall",
    thumbnailLongEdgePx: 192,
    gridClass: "grid grid-cols-2 gap-3 min-[40rem]:grid-cols-3 min-[64rem]:grid-cols-5 min-[80rem]:grid-cols-6",
  },
  {
    view: "medium",
    label: "Medium",
    icon: "gridMedium",
    thumbnailLongEdgePx: 320,
    gridClass: "grid grid-cols-1 gap-3 min-[40rem]:grid-cols-2 min-[64rem]:grid-cols-3",
  },
  {
    view: "large",
    label: "Large",
    icon: "gridLarge",
    thumbnailLongEdgePx: 480,
    gridClass: "grid grid-cols-1 gap-3 min-[40rem]:grid-cols-2",
  },
  { view: "list", label: "List", icon: "listView", thumbnailLongEdgePx: 192, gridClass: "flex flex-col gap-2" },
];

export function libraryViewInfo(view: LibraryView): LibraryViewInfo {
  return LIBRARY_VIEWS.find((v) => v.view === view) ?? LIBRARY_VIEWS[1]!;
}
