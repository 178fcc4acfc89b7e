// Brings version-1 and version-2 project files to version 3 before they are
// checked. Works on the parsed JSON value (not yet trusted) and never changes
// it in place.
import { coverScale } from "../framing/fill";
import { normalizeQuarterTurn, swapForRotation, type Size } from "../framing/rotation";
import { resolveExportDimensions } from "../utils/exportDimensions";
import {
  DEFAULT_TIMELINE_ZOOM_INDEX,
  MAX_TIMELINE_ZOOM_INDEX,
  PROJECT_FORMAT_VERSION,
  TIMELINE_ZOOM_SCALE_VERSION,
} from "./schema";

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

const FALLBACK_CANVAS: Size = { width: 1920, height: 1080 };

/** The canvas the old framings were made for: the export preset's size, else 1920×1080. */
export function migrationCanvas(exportSettings: unknown): Size {
  if (!isObject(exportSettings)) return { ...FALLBACK_CANVAS };
  const presetId = exportSettings.presetId;
  if (presetId !== "1080p" && presetId !== "4k" && presetId !== "custom") return { ...FALLBACK_CANVAS };
  const width = exportSettings.customWidth;
  const height = exportSettings.customHeight;
  const result = resolveExportDimensions({
    presetId,
    customWidth: typeof width === "number" ? width : undefined,
    customHeight: typeof height === "number" ? height : undefined,
  });
  return result.ok ? result.dimensions : { ...FALLBACK_CANVAS };
}

/** The probed size of the clip's asset as it shows after the clip's rotation, or null when unknown. */
export function rotatedProbeSize(asset: unknown, transform: Json): Size | null {
  if (!isObject(asset) || !isObject(asset.probe)) return null;
  const { width, height, rotation } = asset.probe;
  if (typeof width !== "number" || typeof height !== "number") return null;
  const clipDegrees = numberOr(transform.rotationDegrees, 0);
  const degrees =
    asset.kind === "video"
      ? normalizeQuarterTurn(numberOr(rotation, 0) + clipDegrees)
      : normalizeQuarterTurn(clipDegrees);
  return swapForRotation(width, height, degrees);
}

type KeyframeMap = (scale: number) => number;

/** Applies `map` to the scale of each keyframe of the transform's current mode. */
function mapModeKeyframes(transform: Json, map: KeyframeMap): Json {
  const scaled = (keyframe: unknown) =>
    isObject(keyframe) && typeof keyframe.scale === "number" ? { ...keyframe, scale: map(keyframe.scale) } : keyframe;
  if (transform.mode === "static") {
    return "static" in transform ? { ...transform, static: scaled(transform.static) } : { ...transform };
  }
  if (transform.mode === "kenBurns" && isObject(transform.kenBurns)) {
    const kb = transform.kenBurns;
    const next: Json = { ...kb };
    if ("from" in kb) next.from = scaled(kb.from);
    if ("to" in kb) next.to = scaled(kb.to);
    return { ...transform, kenBurns: next };
  }
  return { ...transform };
}

/** Drops `fit`; keeps the crop only when some inset is not 0. */
function settleCrop(transform: Json): Json {
  const { fit: _fit, ...rest } = transform;
  void _fit;
  const insets = rest.viewportInsets;
  const cropped =
    isObject(insets) &&
    ["left", "right", "top", "bottom"].some((key) => insets[key] !== 0 && insets[key] !== undefined);
  if (cropped) return { ...rest, cropEnabled: true };
  const { cropEnabled: _c, viewportInsets: _v, ...plain } = rest;
  void _c;
  void _v;
  return plain;
}

export function convertLegacyFramingV1(transform: Json, picture: Size, canvas: Size): Json {
  const fit = transform.fit ?? "cover";
  let next = transform;
  if (fit !== "contain") {
    const r = coverScale(picture.width, picture.height, canvas.width, canvas.height);
    next = mapModeKeyframes(transform, (scale) => scale * r);
  }
  return settleCrop(next);
}

export function convertContainFramingV2(transform: Json, picture: Size, canvas: Size): Json {
  if (transform.fit !== "contain") return transform;
  const r = coverScale(picture.width, picture.height, canvas.width, canvas.height);
  const next = mapModeKeyframes(transform, (scale) => (scale >= 0.95 * r ? scale / r : Math.max(scale, 1)));
  return settleCrop(next);
}

type TransformStep = (transform: Json, picture: Size, canvas: Size) => Json;

function convertFramings(file: Json, step: TransformStep): Json {
  const library = file.library;
  const timeline = file.timeline;
  if (!Array.isArray(library) || !isObject(timeline) || !Array.isArray(timeline.imageClips)) return file;
  const canvas = migrationCanvas(file.exportSettings);
  const assetsById = new Map<unknown, unknown>();
  for (const asset of library) {
    if (isObject(asset) && !assetsById.has(asset.id)) assetsById.set(asset.id, asset);
  }
  const imageClips = timeline.imageClips.map((clip: unknown) => {
    if (!isObject(clip) || !isObject(clip.transform)) return clip;
    const picture = rotatedProbeSize(assetsById.get(clip.assetId), clip.transform);
    if (!picture) return clip;
    return { ...clip, transform: step(clip.transform, picture, canvas) };
  });
  return { ...file, timeline: { ...timeline, imageClips } };
}

export function migrateLegacyFitFraming(file: Json): Json {
  return convertFramings(file, convertLegacyFramingV1);
}

export function migrateContainFraming(file: Json): Json {
  return convertFramings(file, convertContainFramingV2);
}

export function migrateProjectFile(value: unknown): unknown {
  if (!isObject(value)) return value;
  switch (value.version) {
    case PROJECT_FORMAT_VERSION:
      return value;
    case 1:
      return { ...migrateContainFraming(migrateLegacyFitFraming(value)), version: PROJECT_FORMAT_VERSION };
    case 2:
      return { ...migrateContainFraming(value), version: PROJECT_FORMAT_VERSION };
    default:
      return value;
  }
}

/**
 * Brings the timeline zoom to the current scale. Indices of the old scale
 * move up by four and stop at the last step, so an old file stays readable.
 */
export function migrateZoomIndex(previewSettings: unknown): unknown {
  if (!isObject(previewSettings)) return previewSettings;
  const index = previewSettings.timelineZoomIndex;
  let next: unknown;
  if (typeof index !== "number") next = DEFAULT_TIMELINE_ZOOM_INDEX;
  else if (previewSettings.timelineZoomScaleVersion === TIMELINE_ZOOM_SCALE_VERSION) next = index;
  else next = Math.min(MAX_TIMELINE_ZOOM_INDEX, index + 4);
  return { ...previewSettings, timelineZoomIndex: next, timelineZoomScaleVersion: TIMELINE_ZOOM_SCALE_VERSION };
}

/** Every preparation a parsed file gets before its check. */
export function prepareProjectValue(value: unknown): unknown {
  const migrated = migrateProjectFile(value);
  if (!isObject(migrated) || !("previewSettings" in migrated)) return migrated;
  return { ...migrated, previewSettings: migrateZoomIndex(migrated.previewSettings) };
}
