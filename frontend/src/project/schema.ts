// Schemas of the project file. Key order here is the key order of a written
// file; keys that no schema names are dropped at every level.
import { z } from "zod";
import { at } from "../utils/at";

export const PROJECT_FORMAT_VERSION = 3;

export const VIEWPORT_INSETS_MESSAGE = "Viewport insets must leave a visible region on the canvas";

const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})T([01]\d|2[0-3]):([0-5]\d)(?::([0-5]\d)(?:\.\d+)?)?Z$/;

function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

/** ISO 8601 UTC date-time whose date exists in the calendar. */
export function isUtcDateTime(text: string): boolean {
  const match = DATE_TIME.exec(text);
  if (!match) return false;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1) return false;
  const days = [31, isLeapYear(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
  return day <= at(days, month - 1);
}

const unit = z.number().min(0).max(1);
const nonNegative = z.number().min(0);
const positive = z.number().positive();
const nonEmpty = z.string().min(1);

export const utcDateTimeSchema = z.string().refine(isUtcDateTime, { message: "Invalid UTC date-time" });

export const mediaRootsSchema = z.object({
  imagesDir: z.string().nullable(),
  songsDir: z.string().nullable(),
});

/** A probe as stored with its asset (and as a native probe reply is checked). */
export const mediaProbeSchema = z.object({
  durationMs: nonNegative.optional(),
  width: positive.optional(),
  height: positive.optional(),
  sampleRate: positive.optional(),
  channels: z.number().int().positive().optional(),
  rotation: z.number().int().optional(),
  hasAudioStream: z.boolean().optional(),
  /** A still picture's EXIF orientation, 1..8; a stored picture probe without it predates it. */
  orientation: z.number().int().min(1).max(8).optional(),
});

export const mediaAssetKindSchema = z.enum(["image", "song", "video"]);
export const mediaAssetStatusSchema = z.enum(["ready", "missing", "probe_failed"]);
export const mediaStorageSchema = z.enum(["in_place", "project_copy"]);

export const mediaAssetSchema = z.object({
  id: nonEmpty,
  kind: mediaAssetKindSchema,
  path: z.string(),
  fingerprint: z.string(),
  probe: mediaProbeSchema.optional(),
  status: mediaAssetStatusSchema,
  tags: z.array(z.string().min(1).max(64)).optional(),
  storage: mediaStorageSchema.optional(),
});

export const transformKeyframeSchema = z.object({
  scale: positive,
  panX: unit,
  panY: unit,
});

export const kenBurnsDirectionSchema = z.enum(["up", "down", "left", "right"]);
export const zoomMotionSchema = z.enum(["in", "out"]);

export const kenBurnsParamsSchema = z.object({
  from: transformKeyframeSchema,
  to: transformKeyframeSchema,
  easing: z.enum(["linear", "easeInOut"]),
  direction: kenBurnsDirectionSchema.optional(),
  zoomMotion: zoomMotionSchema.optional(),
});

export const viewportInsetsSchema = z
  .object({ left: unit, right: unit, top: unit, bottom: unit })
  .refine((i) => i.left + i.right < 1 && i.top + i.bottom < 1, { message: VIEWPORT_INSETS_MESSAGE });

export const imageTransformSchema = z.object({
  mode: z.enum(["static", "kenBurns"]),
  fit: z.enum(["contain", "cover"]).optional(),
  cropEnabled: z.boolean().optional(),
  static: transformKeyframeSchema.optional(),
  kenBurns: kenBurnsParamsSchema.optional(),
  rotationDegrees: z.number().int().optional(),
  viewportInsets: viewportInsetsSchema.optional(),
});

export const audioParamsSchema = z.object({
  fadeInMs: nonNegative,
  fadeOutMs: nonNegative,
  gain: unit.optional(),
});

export const songTransitionOutSchema = z.object({
  type: z.enum(["cut", "fade"]),
  durationMs: nonNegative,
});

export const wipeDirectionSchema = z.enum(["left", "right", "up", "down"]);

export const imageTransitionOutSchema = z.object({
  type: z.enum(["cut", "dissolve", "wipe"]),
  durationMs: nonNegative,
  wipeDirection: wipeDirectionSchema.optional(),
});

export const songClipSchema = z.object({
  id: nonEmpty,
  assetId: nonEmpty,
  durationMs: nonNegative,
  sourceStartMs: nonNegative.optional(),
  transitionOut: songTransitionOutSchema.optional(),
  audioParams: audioParamsSchema.optional(),
});

export const imageClipSchema = z.object({
  id: nonEmpty,
  assetId: nonEmpty,
  durationMs: nonNegative,
  sourceStartMs: nonNegative.optional(),
  transitionOut: imageTransitionOutSchema.optional(),
  transform: imageTransformSchema.optional(),
  volume: unit.optional(),
  pauseMusic: z.boolean().optional(),
  usesCustomDuration: z.boolean().optional(),
  usesCustomTrim: z.boolean().optional(),
});

export const timelineSchema = z.object({
  frameRate: positive,
  songClips: z.array(songClipSchema),
  imageClips: z.array(imageClipSchema),
});

export const exportPresetIdSchema = z.enum(["1080p", "4k", "custom"]);
export const exportOutputModeSchema = z.enum(["muxed", "video_only", "audio_only", "audio_stems", "separate_av"]);

export const exportSettingsSchema = z.object({
  presetId: exportPresetIdSchema,
  outputMode: exportOutputModeSchema,
  fps: positive,
  customWidth: positive.optional(),
  customHeight: positive.optional(),
  destinationPath: z.string().nullable(),
});

export const libraryViewSchema = z.enum(["small", "medium", "large", "list"]);

export const TIMELINE_ZOOM_SCALE_VERSION = 2;
export const DEFAULT_TIMELINE_ZOOM_INDEX = 6;
export const MAX_TIMELINE_ZOOM_INDEX = 8;

export const previewSettingsSchema = z.object({
  maxLongEdgePx: positive,
  canvasHeightPx: positive.nullable().default(null),
  timelineZoomScaleVersion: z.literal(TIMELINE_ZOOM_SCALE_VERSION).default(TIMELINE_ZOOM_SCALE_VERSION),
  timelineZoomIndex: z.number().int().min(0).max(MAX_TIMELINE_ZOOM_INDEX).default(DEFAULT_TIMELINE_ZOOM_INDEX),
  visualsLibraryView: libraryViewSchema.default("medium"),
  audioLibraryView: libraryViewSchema.default("medium"),
});

export const imageDeleteAvModeSchema = z.enum(["trim", "stretch"]);

export const defaultClipRemovalSettings = Object.freeze({
  defaultImageDeleteAvMode: "trim" as const,
  defaultDeleteCopiedMediaFile: false,
  defaultMediaImportStorage: "in_place" as const,
});

export const clipRemovalSettingsSchema = z.object({
  defaultImageDeleteAvMode: imageDeleteAvModeSchema.default("trim"),
  defaultDeleteCopiedMediaFile: z.boolean().default(false),
  defaultMediaImportStorage: mediaStorageSchema.default("in_place"),
});

export const visualLayoutModeSchema = z.enum(["match_audio", "fixed_duration"]);

export const DEFAULT_PHOTO_DURATION_MS = 6000;

export const defaultTimelineSettings = Object.freeze({
  visualLayoutMode: "match_audio" as const,
  defaultPhotoDurationMs: DEFAULT_PHOTO_DURATION_MS,
  masterVolume: 1,
});

export const timelineSettingsSchema = z.object({
  visualLayoutMode: visualLayoutModeSchema.default("match_audio"),
  defaultPhotoDurationMs: positive.default(DEFAULT_PHOTO_DURATION_MS),
  masterVolume: unit.default(1),
});

export const projectSchema = z.object({
  version: z.literal(PROJECT_FORMAT_VERSION),
  id: z.uuid(),
  name: z.string().min(1),
  createdAt: utcDateTimeSchema,
  updatedAt: utcDateTimeSchema,
  mediaRoots: mediaRootsSchema,
  library: z.array(mediaAssetSchema),
  timeline: timelineSchema,
  exportSettings: exportSettingsSchema,
  previewSettings: previewSettingsSchema,
  clipRemovalSettings: clipRemovalSettingsSchema.default(() => ({ ...defaultClipRemovalSettings })),
  timelineSettings: timelineSettingsSchema.default(() => ({ ...defaultTimelineSettings })),
});
