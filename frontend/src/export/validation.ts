import type { CompositionIrInput } from "../composition/types";
import type { ExportOutputMode, ExportSettings } from "../project/types";
import { resolveExportDimensions } from "../utils/exportDimensions";

export interface ExportValidationIssue {
  field: "fps" | "presetId" | "timeline";
  message: string;
}

export type ExportValidationResult = { ok: true } | { ok: false; errors: ExportValidationIssue[] };

export const SEGMENT_WARNING_THRESHOLD = 60;
export const MAX_EXPORT_VIDEO_SEGMENTS = 300;

export const STEMS_NEED_SONGS_MESSAGE =
  "Per-song stems are written for song clips only. Add at least one song clip before exporting stems.";

export function isVideoOutputMode(mode: ExportOutputMode): boolean {
  return mode === "muxed" || mode === "video_only" || mode === "separate_av";
}

export function isAudioOutputMode(mode: ExportOutputMode): boolean {
  return mode !== "video_only";
}

function timelineIssues(composition: CompositionIrInput, mode: ExportOutputMode): ExportValidationIssue[] {
  const issues: ExportValidationIssue[] = [];
  const add = (message: string) => issues.push({ field: "timeline", message });
  const videoCount = composition.videoSegments.length;
  if (isVideoOutputMode(mode) && videoCount === 0) add("Add at least one photo clip before exporting video.");
  if (isAudioOutputMode(mode) && composition.audioSegments.length === 0) {
    add("Add at least one song clip before exporting audio.");
  } else if (mode === "audio_stems" && !composition.audioSegments.some((segment) => segment.source === "song")) {
    // Only songs get stems here: sound from video clips alone would make a run that writes nothing.
    add(STEMS_NEED_SONGS_MESSAGE);
  }
  if (!(composition.totalDurationMs > 0)) add("Timeline duration must be greater than zero.");
  if (isVideoOutputMode(mode) && videoCount > MAX_EXPORT_VIDEO_SEGMENTS) {
    add(
      `Export supports up to ${MAX_EXPORT_VIDEO_SEGMENTS} photo clips. Remove ${videoCount - MAX_EXPORT_VIDEO_SEGMENTS} clip(s) or split the project.`,
    );
  }
  return issues;
}

/** Settings first; the timeline is checked only when the settings pass. */
export function validateExport(composition: CompositionIrInput, settings: ExportSettings): ExportValidationResult {
  const settingsErrors: ExportValidationIssue[] = [];
  if (!Number.isFinite(settings.fps) || !(settings.fps > 0)) {
    settingsErrors.push({ field: "fps", message: "Frame rate must be a positive number." });
  }
  const dimensions = resolveExportDimensions(settings);
  if (!dimensions.ok) settingsErrors.push({ field: "presetId", message: dimensions.reason });
  if (settingsErrors.length > 0) return { ok: false, errors: settingsErrors };

  const errors = timelineIssues(composition, settings.outputMode);
  return errors.length > 0 ? { ok: false, errors } : { ok: true };
}

export function collectExportWarnings(
  composition: CompositionIrInput,
  settings: ExportSettings,
): ExportValidationIssue[] {
  if (!isVideoOutputMode(settings.outputMode)) return [];
  const count = composition.videoSegments.length;
  if (count < SEGMENT_WARNING_THRESHOLD || count > MAX_EXPORT_VIDEO_SEGMENTS) return [];
  return [
    {
      field: "timeline",
      message: `Large slideshow (${count} photo clips). Export may take longer while clips are encoded in batches.`,
    },
  ];
}
