// What the removal dialog says, by what is being removed.
import type { MediaAsset } from "../../project/types";
import { fileNameOf } from "../../utils/paths";

export interface RemovalItem {
  clipId: string;
  asset: MediaAsset | undefined;
  /** The asset id, shown when the asset is gone. */
  assetId: string;
}

export type RemovalTrack = "song" | "visual";

export interface RemovalTexts {
  title: string;
  body: string;
  /** Legend of the trim-or-stretch choice; none for songs. */
  afterRemovalLegend: string | null;
  /** Wording of the trim-or-stretch choice. */
  visualLabel: "photos" | "visuals";
}

const SONG_TIMING =
  "Photos keep their current timing. Music ends when the remaining songs end, and the rest of the slideshow plays with no audio.";

function nameOf(item: RemovalItem): string {
  return item.asset ? fileNameOf(item.asset.path) : item.assetId;
}

export function removalTexts(track: RemovalTrack, items: readonly RemovalItem[]): RemovalTexts {
  const n = items.length;
  const anyVideo = items.some((item) => item.asset?.kind === "video");
  const visualLabel = anyVideo ? "visuals" : "photos";
  const first = items[0];
  if (track === "song") {
    if (n <= 1) {
      return {
        title: "Remove from slideshow?",
        body: `Remove ${first ? nameOf(first) : ""}. ${SONG_TIMING}`,
        afterRemovalLegend: null,
        visualLabel,
      };
    }
    return { title: `Remove ${n} audio clips from slideshow?`, body: SONG_TIMING, afterRemovalLegend: null, visualLabel };
  }
  if (n <= 1) {
    return {
      title: "Remove from slideshow?",
      body: `Remove ${first ? nameOf(first) : ""}.`,
      afterRemovalLegend: "After removing this clip",
      visualLabel,
    };
  }
  return {
    title: `Remove ${n} clips from slideshow?`,
    body: `${n} ${anyVideo ? "photos/videos" : "photos"} selected.`,
    afterRemovalLegend: "After removing these clips",
    visualLabel,
  };
}

export function anyProjectCopy(items: readonly RemovalItem[]): boolean {
  return items.some((item) => item.asset?.storage === "project_copy");
}

/** Clip ids in the order they are removed: by track position, last first. */
export function removalOrder(clipIds: readonly string[], trackOrder: readonly string[]): string[] {
  const position = new Map(trackOrder.map((id, i) => [id, i]));
  return [...clipIds].sort((a, b) => (position.get(b) ?? -1) - (position.get(a) ?? -1));
}
