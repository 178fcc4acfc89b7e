import { useRef, useState } from "react";
import { primaryButtonStyle, secondaryButtonStyle } from "../../controls";
import {
  buildExportAssets,
  buildExportPlan,
  canStartExport,
  collectExportWarnings,
  createExportClient,
  createExportNotifier,
  createExportSaveDialog,
  defaultExportPath,
  ensureNotificationPermission,
  exportFailureEvent,
  exportFileExtension,
  exportFileFilters,
  findMissingExportFiles,
  findUnlistedAssetIds,
  isCancelledExportResult,
  isExportRunning,
  missingExportFilesMessage,
  notifyExportComplete,
  runExportJobs,
  segmentedExportHint,
  unlistedAssetIdsMessage,
  validateExport,
} from "../../export";
import { useOptionalEventLog, useToast } from "../../notices";
import { getPlatform } from "../../platform";
import type { ExportOutputMode, ExportPresetId, Project } from "../../project/types";
import { createPlatformRevealClient } from "../../project";
import { pick, useProjectStore } from "../../store";
import { errorMessageOf, isExportPresetEnabled, revealPathSafely } from "../../utils";
import { buildExportComposition } from "./exportComposition";
import { ExportProgressView } from "./ExportProgressView";
import { NumberField, SelectField, type SelectOption } from "./fields";

/** The toasts that tell of one run's outcome; the next run retires them. */
const EXPORT_RUN_TOASTS = "export-run";

/** Stands in for the chosen path when the tab only counts a plan's jobs. */
const PLACEHOLDER_OUTPUT_PATH = "/export/output";

const PRESETS: ReadonlyArray<{ value: ExportPresetId; label: string }> = [
  { value: "1080p", label: "1080p (1920×1080)" },
  { value: "4k", label: "4K (3840×2160)" },
  { value: "custom", label: "Custom" },
];

export const PRESET_OPTIONS: ReadonlyArray<SelectOption<ExportPresetId>> = PRESETS.map(({ value, label }) =>
  isExportPresetEnabled(value) ? { value, label } : { value, label: `${label} (coming soon)`, disabled: true },
);

export const OUTPUT_MODE_OPTIONS: ReadonlyArray<SelectOption<ExportOutputMode>> = [
  { value: "muxed", label: "Muxed MP4 (video + mixdown audio)" },
  { value: "video_only", label: "Video only" },
  { value: "audio_only", label: "Audio mixdown only" },
  { value: "audio_stems", label: "Per-song audio stems" },
  { value: "separate_av", label: "Separate A/V (video + stems + mixdown)" },
];

export function ExportPanel({ project }: { project: Project }) {
  const store = useProjectStore(
    pick(
      "filePath",
      "exportExecutionState",
      "setExportExecutionState",
      "beginExport",
      "endExport",
      "updateExportSettings",
    ),
  );
  const { pushToast, dismissToastGroup } = useToast();
  const eventLog = useOptionalEventLog();
  const [missingMessage, setMissingMessage] = useState("");
  const settings = project.exportSettings;
  const runState = store.exportExecutionState;

  const composition = buildExportComposition(project);
  const validation = validateExport(composition, settings);
  const warnings = collectExportWarnings(composition, settings);
  const assets = buildExportAssets(project, composition);
  const unlisted = findUnlistedAssetIds(composition, assets);
  const unlistedText = unlistedAssetIdsMessage(unlisted);
  const previewPlan = buildExportPlan(composition, settings, PLACEHOLDER_OUTPUT_PATH);
  const canExport = previewPlan.ok && unlisted.length === 0 && canStartExport(runState);

  let readinessHint = "";
  if (previewPlan.ok) {
    if (unlistedText !== "") readinessHint = unlistedText;
    else if (missingMessage !== "") readinessHint = missingMessage;
    else if (!canStartExport(runState)) readinessHint = "Wait for the current export to finish.";
  }

  // The steps before the run (permission, file checks, save dialog) take a
  // while; a second click meanwhile must not start a second export.
  const starting = useRef(false);
  const [preparing, setPreparing] = useState(false);

  const startExport = async () => {
    if (!canExport || starting.current) return;
    starting.current = true;
    setPreparing(true);
    try {
      await prepareAndRun();
    } catch (error) {
      // A refused file check or a failing dialog ends the attempt visibly,
      // and an earlier run's "Export complete" must not stand beside it.
      dismissToastGroup(EXPORT_RUN_TOASTS);
      store.setExportExecutionState({ status: "error", message: errorMessageOf(error) });
    } finally {
      starting.current = false;
      setPreparing(false);
    }
  };

  const prepareAndRun = async () => {
    const notifier = createExportNotifier();
    await ensureNotificationPermission(notifier);
    // The run uses what the project held at the click.
    const runComposition = composition;
    const runAssets = assets;
    const platform = getPlatform();
    const missing = await findMissingExportFiles(runAssets, (path) => platform.fs.exists(path));
    const missingText = missingExportFilesMessage(missing);
    setMissingMessage(missingText);
    if (missingText !== "") return;
    const chosen = await createExportSaveDialog().pickSavePath(
      defaultExportPath({
        projectName: project.name,
        projectFilePath: store.filePath,
        lastExportPath: settings.destinationPath,
        extension: exportFileExtension(settings.outputMode),
      }),
      exportFileFilters(settings.outputMode),
    );
    if (chosen === null) return;
    const plan = buildExportPlan(runComposition, settings, chosen);
    if (!plan.ok) return;
    store.updateExportSettings({ destinationPath: chosen });
    setMissingMessage("");

    const jobs = plan.plan.jobs;
    const startedAtMs = Date.now();
    // What the last run said of itself no longer holds once this one starts.
    dismissToastGroup(EXPORT_RUN_TOASTS);
    store.beginExport();
    try {
      store.setExportExecutionState({
        status: "running",
        percent: 0,
        jobIndex: 0,
        jobCount: jobs.length,
        currentOutputPath: jobs[0]?.outputPath ?? "",
        outTimeMs: 0,
        totalDurationMs: runComposition.totalDurationMs,
        startedAtMs,
        segmentsCompleted: 0,
        segmentsInFlight: 0,
        ...segmentedExportHint(jobs),
      });
      const result = await runExportJobs(createExportClient(), jobs, runAssets, (progress) => {
        const { job, ...rest } = progress;
        store.setExportExecutionState({ ...rest, status: "running", currentOutputPath: job.outputPath, startedAtMs });
      });
      if (result.status === "ok") {
        store.setExportExecutionState({ status: "success", outputPaths: jobs.map((job) => job.outputPath) });
        if (
          (await notifyExportComplete(
            jobs.map((job) => job.outputPath),
            notifier,
          )) === "denied"
        ) {
          pushToast({ kind: "info", message: "Export complete", group: EXPORT_RUN_TOASTS });
        }
      } else if (isCancelledExportResult(result)) {
        store.setExportExecutionState({ status: "cancelled" });
      } else {
        store.setExportExecutionState({ status: "error", message: result.data.message });
        eventLog?.appendEvent(exportFailureEvent(result.data));
      }
    } catch (error) {
      // A refused request or a broken reply must not leave the tab running.
      store.setExportExecutionState({ status: "error", message: errorMessageOf(error) });
    } finally {
      store.endExport();
    }
  };

  const cancel = () => {
    if (!isExportRunning(runState)) return;
    createExportClient()
      .cancelExport()
      .catch(() => undefined);
  };

  const reveal = async () => {
    if (runState.status !== "success") return;
    const first = runState.outputPaths[0];
    if (first === undefined) return;
    const outcome = await revealPathSafely(
      first,
      createPlatformRevealClient(),
      "Unable to reveal the export in the file manager.",
    );
    if (!outcome.ok)
      pushToast({ kind: "error", message: `Reveal failed: ${outcome.message}`, group: EXPORT_RUN_TOASTS });
  };

  const jobCount = previewPlan.ok ? previewPlan.plan.jobs.length : 0;

  return (
    <section aria-label="Export settings" className="flex max-w-2xl flex-col gap-4">
      <div>
        <h2 className="text-lg font-semibold text-text">Export</h2>
        <p className="mt-1 text-sm text-text-muted">
          Choose resolution, frame rate, and output mode. Click Export to name and save your file. Every output mode
          runs through the native FFmpeg pipeline with live progress.
        </p>
      </div>

      {!validation.ok ? (
        <div role="alert" className="rounded-lg border border-amber-500/60 bg-amber-500/10 p-3 text-sm text-amber-100">
          <p className="font-medium">Export settings need attention</p>
          <ul className="mt-1 list-disc pl-5">
            {validation.errors.map((issue, i) => (
              <li key={i}>{issue.message}</li>
            ))}
          </ul>
        </div>
      ) : null}

      {warnings.length > 0 ? (
        <div role="status" className="rounded-lg border border-sky-500/60 bg-sky-500/10 p-3 text-sm text-sky-100">
          <p className="font-medium">Export note</p>
          <ul className="mt-1 list-disc pl-5">
            {warnings.map((issue, i) => (
              <li key={i}>{issue.message}</li>
            ))}
          </ul>
        </div>
      ) : null}

      <ExportProgressView state={runState} onReveal={() => void reveal()} />

      {unlistedText !== "" ? (
        <div role="alert" className="rounded-lg border border-amber-500/60 bg-amber-500/10 p-3 text-sm text-amber-100">
          {unlistedText}
        </div>
      ) : null}

      {missingMessage !== "" ? (
        <div role="alert" className="rounded-lg border border-red-500/60 bg-red-500/10 p-3 text-sm text-red-200">
          {missingMessage}
        </div>
      ) : null}

      <div className="grid gap-4 sm:grid-cols-2">
        <SelectField
          label="Resolution preset"
          value={settings.presetId}
          options={PRESET_OPTIONS}
          onChange={(presetId) => store.updateExportSettings({ presetId })}
        />
        <SelectField
          label="Output mode"
          value={settings.outputMode}
          options={OUTPUT_MODE_OPTIONS}
          onChange={(outputMode) => store.updateExportSettings({ outputMode })}
        />
        <NumberField
          label="Frame rate (fps)"
          value={settings.fps}
          min={1}
          hint="Default is 60 for smoother motion. Use 30 for smaller, faster files."
          onChange={(fps) => store.updateExportSettings({ fps })}
        />
        {settings.presetId === "custom" ? (
          <>
            <NumberField
              label="Custom width"
              value={settings.customWidth ?? 1920}
              min={2}
              onChange={(customWidth) => store.updateExportSettings({ customWidth })}
            />
            <NumberField
              label="Custom height"
              value={settings.customHeight ?? 1080}
              min={2}
              onChange={(customHeight) => store.updateExportSettings({ customHeight })}
            />
          </>
        ) : null}
      </div>

      <div className="flex items-end justify-between gap-4 rounded-lg border border-border bg-surface p-3">
        <div className="text-sm">
          <p className="font-medium text-text">Export plan</p>
          <p className="text-text-muted">
            {previewPlan.ok
              ? `${jobCount} job${jobCount === 1 ? "" : "s"} ready`
              : "Fix validation errors to build an export plan"}
          </p>
          {readinessHint !== "" ? <p className="mt-1 text-xs text-amber-300">{readinessHint}</p> : null}
        </div>
        <div className="flex gap-2">
          {isExportRunning(runState) ? (
            <button type="button" className={secondaryButtonStyle()} onClick={cancel}>
              Cancel
            </button>
          ) : null}
          <button
            type="button"
            className={`${primaryButtonStyle()} disabled:cursor-not-allowed disabled:opacity-50`}
            disabled={!canExport || preparing}
            onClick={() => void startExport()}
          >
            Export
          </button>
        </div>
      </div>
    </section>
  );
}
