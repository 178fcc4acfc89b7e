import { buildComposition } from "../../composition/build";
import type { CompositionIrInput } from "../../composition/types";
import type { Project } from "../../project/types";
import { resolveExportDimensions } from "../../utils";

/** What an export of the project renders right now: its canvas, or 1920×1080 when the size does not resolve. */
export function buildExportComposition(project: Project): CompositionIrInput {
  const dims = resolveExportDimensions(project.exportSettings);
  const { width, height } = dims.ok ? dims.dimensions : { width: 1920, height: 1080 };
  return buildComposition(
    project.timeline,
    { width, height, fps: project.exportSettings.fps },
    project.library,
    project.timelineSettings.masterVolume,
  );
}
