import { bench, describe } from "vitest";
import type { MediaAsset } from "../project/types";
import { collectLibraryNotices } from "./libraryHealth";
import { appendVisualAssets } from "./libraryMerge";

function entries(count: number, prefix: string): MediaAsset[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `${prefix}${i}`,
    kind: i % 5 === 0 ? "video" : "image",
    path: `/photos/${prefix}${i}.jpg`,
    fingerprint: `/photos/${prefix}${i}.jpg|1000|${i}`,
    status: i % 7 === 0 ? "probe_failed" : "ready",
    tags: [],
    storage: "in_place",
  }));
}

const library = entries(5000, "old");
const incoming = [...entries(5000, "new"), ...entries(2000, "old")];

describe("library of 5000 visuals", () => {
  bench("merge 7000 scanned entries, 2000 of them already listed", () => {
    appendVisualAssets(library, incoming);
  });
  bench("collect notices", () => {
    collectLibraryNotices({ mediaRoots: { imagesDir: "/photos", songsDir: null }, library });
  });
});
