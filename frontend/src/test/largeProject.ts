// A large project for benchmarks: many photos and videos over a few songs.
import { newProjectDocument } from "../project/document";
import type { MediaAsset, Project } from "../project/types";
import { buildInitialTimeline } from "../timeline/layout";
import { sequentialIds } from "./fixtures";

export function largeLibrary(visuals: number, songs: number): MediaAsset[] {
  const library: MediaAsset[] = [];
  for (let i = 0; i < visuals; i++) {
    const video = i % 10 === 9;
    const path = `/home/me/Pictures/trip/${video ? "clip" : "photo"}-${String(i).padStart(5, "0")}.${video ? "mp4" : "jpg"}`;
    library.push({
      id: `v-${i}`,
      kind: video ? "video" : "image",
      path,
      fingerprint: `${path}|${1_000_000 + i}|${1_700_000_000_000 + i}`,
      status: "ready",
      probe: video
        ? {
            durationMs: 8000 + i,
            width: 1920,
            height: 1080,
            sampleRate: 48000,
            channels: 2,
            rotation: 0,
            hasAudioStream: true,
          }
        : { width: 4000, height: 3000 },
      tags: i % 3 === 0 ? [`tag-${i % 7}`] : undefined,
      storage: "in_place",
    });
  }
  for (let i = 0; i < songs; i++) {
    const path = `/home/me/Music/song-${i}.mp3`;
    library.push({
      id: `s-${i}`,
      kind: "song",
      path,
      fingerprint: `${path}|1|0`,
      status: "ready",
      probe: { durationMs: 240_000 + i, sampleRate: 44100, channels: 2 },
    });
  }
  return library.map((asset) => (asset.tags === undefined ? (({ tags: _t, ...rest }) => rest)(asset) : asset));
}

export function largeProject(visuals: number, songs: number): Project {
  const base = newProjectDocument("Large", {
    clock: () => new Date("2026-01-01T00:00:00Z"),
    newId: () => "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
  });
  return buildInitialTimeline({ ...base, library: largeLibrary(visuals, songs) }, sequentialIds("c"));
}
