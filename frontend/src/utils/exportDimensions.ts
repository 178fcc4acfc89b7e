import type { ExportPresetId, ExportSettings } from "../project/types";

export interface Dimensions {
  width: number;
  height: number;
}

export type DimensionResult = { ok: true; dimensions: Dimensions } | { ok: false; reason: string };

/** Fixed at build time: 4K output is not offered yet. */
export const fourKExportEnabled = false;

export const exportPresetDimensions: Readonly<Record<"1080p" | "4k", Dimensions>> = Object.freeze({
  "1080p": Object.freeze({ width: 1920, height: 1080 }),
  "4k": Object.freeze({ width: 3840, height: 2160 }),
});

export function isExportPresetEnabled(presetId: ExportPresetId): boolean {
  return presetId !== "4k" || fourKExportEnabled;
}

type DimensionSettings = Pick<ExportSettings, "presetId"> &
  Partial<Pick<ExportSettings, "customWidth" | "customHeight">>;

export function resolveExportDimensions(settings: DimensionSettings): DimensionResult {
  if (settings.presetId === "custom") {
    const { customWidth: width, customHeight: height } = settings;
    if (width === undefined || height === undefined) {
      return { ok: false, reason: "Custom preset requires even width and height." };
    }
    if (width % 2 !== 0 || height % 2 !== 0) {
      return { ok: false, reason: "Custom dimensions must be even numbers." };
    }
    return { ok: true, dimensions: { width, height } };
  }
  if (!isExportPresetEnabled(settings.presetId)) {
    return { ok: false, reason: "4K export is not enabled yet." };
  }
  const preset = exportPresetDimensions[settings.presetId];
  return { ok: true, dimensions: { width: preset.width, height: preset.height } };
}
