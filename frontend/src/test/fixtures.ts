// Small builders of project records for tests.
import { newProjectDocument } from "../project/document";
import type { ImageClip, MediaAsset, Project, SongClip, Timeline } from "../project/types";

export function sequentialIds(prefix = "id"): () => string {
  let n = 0;
  return () => `${prefix}-${++n}`;
}

export const fixedClock =
  (iso = "2026-01-02T03:04:05.678Z") =>
  () =>
    new Date(iso);

export function photoAsset(id: string, path = `/media/${id}.jpg`, extra: Partial<MediaAsset> = {}): MediaAsset {
  return {
    id,
    kind: "image",
    path,
    fingerprint: `${path}|1|0`,
    status: "ready",
    probe: { width: 4000, height: 3000 },
    ...extra,
  };
}

export function songAsset(
  id: string,
  durationMs: number,
  path = `/media/${id}.mp3`,
  extra: Partial<MediaAsset> = {},
): MediaAsset {
  return {
    id,
    kind: "song",
    path,
    fingerprint: `${path}|1|0`,
    status: "ready",
    probe: { durationMs, sampleRate: 48000, channels: 2 },
    ...extra,
  };
}

export function videoAsset(
  id: string,
  durationMs: number,
  options: { sound?: boolean; path?: string; rotation?: number } = {},
): MediaAsset {
  const path = options.path ?? `/media/${id}.mp4`;
  return {
    id,
    kind: "video",
    path,
    fingerprint: `${path}|1|0`,
    status: "ready",
    probe: {
      durationMs,
      width: 1920,
      height: 1080,
      ...(options.rotation !== undefined ? { rotation: options.rotation } : {}),
      ...(options.sound ? { hasAudioStream: true, channels: 2, sampleRate: 48000 } : { hasAudioStream: false }),
    },
  };
}

export function song(id: string, durationMs: number, extra: Partial<SongClip> = {}): SongClip {
  return { id, assetId: `a-${id}`, durationMs, ...extra };
}

export function image(id: string, durationMs: number, extra: Partial<ImageClip> = {}): ImageClip {
  return { id, assetId: `a-${id}`, durationMs, ...extra };
}

export const dissolve = (durationMs: number) => ({ type: "dissolve" as const, durationMs });
export const cut = () => ({ type: "cut" as const, durationMs: 0 });
export const fade = (durationMs: number) => ({ type: "fade" as const, durationMs });

export function timelineOf(songClips: SongClip[], imageClips: ImageClip[]): Timeline {
  return { frameRate: 60, songClips, imageClips };
}

export function projectWith(library: MediaAsset[], patch: Partial<Project> = {}): Project {
  const base = newProjectDocument("Test", {
    clock: fixedClock(),
    newId: () => "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
  });
  return { ...base, library, ...patch };
}

/** The version a scripted host answers with; tests check that it is passed on, whatever it is. */
export const HOST_VERSION = "0.0.0-test";
