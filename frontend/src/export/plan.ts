import type { CompositionIrInput } from "../composition/types";
import type { ExportSettings } from "../project/types";
import { resolveExportDimensions, type Dimensions } from "../utils/exportDimensions";
import { mixdownOutputPath, stemOutputPath } from "./exportPaths";
import type { ExportJobInput, ExportJobKind } from "./requestSchema";
import { validateExport, type ExportValidationIssue } from "./validation";

export interface ExportPlan {
  jobs: ExportJobInput[];
}

export type ExportPlanResult = { ok: true; plan: ExportPlan } | { ok: false; errors: ExportValidationIssue[] };

function videoJob(
  kind: Extract<ExportJobKind, "muxed" | "video_only">,
  composition: CompositionIrInput,
  { width, height }: Dimensions,
  fps: number,
  outputPath: string,
): ExportJobInput {
  return { kind, width, height, fps, outputPath, ir: { ...composition, canvas: { width, height, fps } } };
}

function stemJob(composition: CompositionIrInput, clipId: string, outputPath: string): ExportJobInput {
  return { kind: "audio_stem", clipId, outputPath, ir: composition };
}

/**
 * One stem job per output file, in the composition's order: a song split
 * into pieces (or two ids that name one file) is written once.
 */
function stemJobs(composition: CompositionIrInput, primaryPath: string, songsOnly: boolean): ExportJobInput[] {
  const jobs: ExportJobInput[] = [];
  const written = new Set<string>();
  for (const segment of composition.audioSegments) {
    if (songsOnly && segment.source !== "song") continue;
    const outputPath = stemOutputPath(primaryPath, segment);
    if (written.has(outputPath)) continue;
    written.add(outputPath);
    jobs.push(stemJob(composition, segment.clipId, outputPath));
  }
  return jobs;
}

/** The ordered jobs that produce the chosen output mode at `outputPath`. */
export function buildExportPlan(
  composition: CompositionIrInput,
  settings: ExportSettings,
  outputPath: string,
): ExportPlanResult {
  const validation = validateExport(composition, settings);
  if (!validation.ok) return { ok: false, errors: validation.errors };
  const dimensions = resolveExportDimensions(settings);
  if (!dimensions.ok) return { ok: false, errors: [{ field: "presetId", message: dimensions.reason }] };
  const size = dimensions.dimensions;

  let jobs: ExportJobInput[];
  switch (settings.outputMode) {
    case "muxed":
      jobs = [videoJob("muxed", composition, size, settings.fps, outputPath)];
      break;
    case "video_only":
      jobs = [videoJob("video_only", composition, size, settings.fps, outputPath)];
      break;
    case "audio_only":
      jobs = [{ kind: "audio_only", outputPath, ir: composition }];
      break;
    case "audio_stems":
      jobs = stemJobs(composition, outputPath, true);
      break;
    case "separate_av":
      jobs = [
        videoJob("video_only", composition, size, settings.fps, outputPath),
        ...stemJobs(composition, outputPath, false),
        { kind: "audio_only", outputPath: mixdownOutputPath(outputPath), ir: composition },
      ];
      break;
  }
  return { ok: true, plan: { jobs } };
}
