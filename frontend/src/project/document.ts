import { randomId, systemClock, timestampOf } from "./ids";
import { defaultClipRemovalSettings, defaultTimelineSettings, PROJECT_FORMAT_VERSION } from "./schema";
import type { Clock, IdGenerator, Project } from "./types";

export const DEFAULT_PROJECT_NAME = "Untitled Project";

export interface NewProjectOptions {
  clock?: Clock;
  newId?: IdGenerator;
}

export function newProjectDocument(name: string = DEFAULT_PROJECT_NAME, options: NewProjectOptions = {}): Project {
  const now = timestampOf((options.clock ?? systemClock)());
  return {
    version: PROJECT_FORMAT_VERSION,
    id: (options.newId ?? randomId)(),
    name,
    createdAt: now,
    updatedAt: now,
    mediaRoots: { imagesDir: null, songsDir: null },
    library: [],
    timeline: { frameRate: 60, songClips: [], imageClips: [] },
    exportSettings: { presetId: "1080p", outputMode: "muxed", fps: 60, destinationPath: null },
    previewSettings: {
      maxLongEdgePx: 1280,
      canvasHeightPx: null,
      timelineZoomScaleVersion: 2,
      timelineZoomIndex: 6,
      visualsLibraryView: "medium",
      audioLibraryView: "medium",
    },
    clipRemovalSettings: { ...defaultClipRemovalSettings },
    timelineSettings: { ...defaultTimelineSettings },
  };
}
