import type { ExportSettings } from "../project/types";
import { resolveExportDimensions } from "../utils/exportDimensions";
import type { CompositionCanvasInput } from "./types";

/** The canvas a project's composition is built for: its export size (1920×1080 when the preset gives none) and rate. */
export function compositionCanvasFor(settings: ExportSettings): CompositionCanvasInput {
  const size = resolveExportDimensions(settings);
  const { width, height } = size.ok ? size.dimensions : { width: 1920, height: 1080 };
  return { width, height, fps: settings.fps };
}
