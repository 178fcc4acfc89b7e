import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { ProgressChannel } from "../../platform/types";
import type { ExportRunningState } from "../../export";
import { AppShell } from "../../app/AppShell";
import { loadWorkspace } from "../../app/LazyProjectWorkspace";
import { createProjectThroughDialog, mountStore, run, seedMedia, type Harness } from "../../store/testing/storeHarness";
import { importFolder } from "../../store/testing/storeScenarios";
import { exportPhaseLabel, shouldPulseDetail } from "./ExportProgressView";

// These tests mount the whole store over the in-memory platform; leave room on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);
// The app loads the workspace's code right after its first screen is drawn,
// long before a project can be opened.
beforeAll(() => loadWorkspace());

type RunHandler = (args: Record<string, unknown> | undefined, channel: ProgressChannel<unknown>) => unknown;

function okReply(path: string) {
  return { status: "ok", data: { outputPath: path, durationMs: 20000 } };
}

async function exportTab(options: { songs?: string[]; photos?: string[]; onRun?: RunHandler } = {}): Promise<Harness> {
  const h = mountStore({ children: <AppShell title="Tessavolta" /> });
  await createProjectThroughDialog(h, "Beach Trip", "/home/u/Shows");
  const songs = options.songs ?? ["song.mp3"];
  const photos = options.photos ?? ["a.jpg", "b.jpg"];
  if (songs.length > 0) {
    seedMedia(h.platform, "/media/songs", songs);
    await importFolder(h, "/media/songs", "audio");
  }
  if (photos.length > 0) {
    seedMedia(h.platform, "/media/photos", photos);
    await importFolder(h, "/media/photos", "visuals");
  }
  await run(() => h.store.saveProject());
  const onRun = options.onRun ?? ((args) => okReply((args?.request as { job: { outputPath: string } }).job.outputPath));
  h.platform.script.commandHandlers.run_export = (args) => onRun(args, args?.onProgress as ProgressChannel<unknown>);
  h.platform.script.commandHandlers.cancel_export = () => ({
    status: "error",
    data: { code: "cancelled", message: "Export cancelled" },
  });
  fireEvent.click(screen.getByRole("tab", { name: "Export" }));
  return h;
}

const exportButton = () => screen.getByRole("button", { name: "Export" });

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("export tab", () => {
  it("offers the presets and output modes, with 4K not yet available", async () => {
    await exportTab();
    const preset = screen.getByLabelText("Resolution preset");
    const fourK = within(preset).getByRole("option", { name: "4K (3840×2160) (coming soon)" });
    expect(fourK).toBeDisabled();
    expect(
      within(screen.getByLabelText("Output mode"))
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual([
      "Muxed MP4 (video + mixdown audio)",
      "Video only",
      "Audio mixdown only",
      "Per-song audio stems",
      "Separate A/V (video + stems + mixdown)",
    ]);
    expect(screen.getByText("1 job ready")).toBeInTheDocument();
    expect(exportButton()).toBeEnabled();
  });

  it("shows 1920 and 1080 for a custom size until both fields are edited", async () => {
    const h = await exportTab();
    fireEvent.change(screen.getByLabelText("Resolution preset"), { target: { value: "custom" } });
    expect(screen.getByLabelText("Custom width")).toHaveValue(1920);
    expect(screen.getByLabelText("Custom height")).toHaveValue(1080);
    expect(screen.getByRole("alert")).toHaveTextContent("Custom preset requires even width and height.");
    expect(exportButton()).toBeDisabled();
    fireEvent.change(screen.getByLabelText("Custom width"), { target: { value: "1280" } });
    fireEvent.change(screen.getByLabelText("Custom height"), { target: { value: "720" } });
    expect(h.store.project!.exportSettings).toMatchObject({ presetId: "custom", customWidth: 1280, customHeight: 720 });
    expect(screen.queryByText("Export settings need attention")).toBeNull();
  });

  it("ignores an emptied or invalid number field instead of storing a value the project cannot save", async () => {
    const h = await exportTab();
    const fps = screen.getByLabelText("Frame rate (fps)");
    fireEvent.change(fps, { target: { value: "" } });
    fireEvent.change(fps, { target: { value: "0" } });
    expect(h.store.project!.exportSettings.fps).toBe(60);
    expect(screen.queryByText("Frame rate must be a positive number.")).toBeNull();
    fireEvent.blur(fps);
    expect(fps).toHaveValue(60);
    fireEvent.change(fps, { target: { value: "29.97" } });
    expect(h.store.project!.exportSettings.fps).toBe(29.97);
  });

  it("counts four jobs for separate A/V with two songs", async () => {
    await exportTab({ songs: ["one.mp3", "two.mp3"] });
    fireEvent.change(screen.getByLabelText("Output mode"), { target: { value: "separate_av" } });
    expect(screen.getByText("4 jobs ready")).toBeInTheDocument();
  });

  it("runs an export: save dialog, progress, completion, reveal of the first file", async () => {
    const gate = deferred<void>();
    const h = await exportTab({
      onRun: async (args, channel) => {
        channel.onmessage({ percent: 40, outTimeMs: 8000, totalDurationMs: 20000, phase: "encode", message: null });
        await gate.promise;
        return okReply((args?.request as { job: { outputPath: string } }).job.outputPath);
      },
    });
    h.platform.fs.seedDir("/home/u/Videos");
    h.platform.script.saveAnswers.push("/home/u/Videos/trip.mp4");
    await run(() => fireEvent.click(exportButton()));
    expect(h.platform.calls.save[0]).toMatchObject({
      defaultPath: "/home/u/Shows/beach-trip/beach-trip.mp4",
      filters: [{ name: "MP4 Video", extensions: ["mp4"] }],
    });
    const status = screen.getByRole("status");
    expect(status).toHaveTextContent("Rendering timeline…");
    // 40 % of the encoding, in the band before the read-back.
    expect(status).toHaveTextContent("38%");
    expect(status).toHaveTextContent("0:08 / 0:20");
    expect(screen.getByTestId("export-detail")).toHaveTextContent("/home/u/Videos/trip.mp4");
    expect(exportButton()).toBeDisabled();
    expect(screen.getByText("Wait for the current export to finish.")).toBeInTheDocument();
    expect(h.store.isExportInProgress).toBe(true);

    gate.resolve();
    await run(() => undefined);
    expect(screen.getByText("Export complete")).toBeInTheDocument();
    expect(h.platform.calls.notifications).toEqual([{ title: "Export complete", body: "/home/u/Videos/trip.mp4" }]);
    expect(h.store.isExportInProgress).toBe(false);
    expect(h.store.project!.exportSettings.destinationPath).toBe("/home/u/Videos/trip.mp4");
    expect(screen.getByText("Unsaved")).toBeInTheDocument();
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Reveal on disk" })));
    expect(h.platform.calls.revealed).toEqual(["/home/u/Videos/trip.mp4"]);
  });

  it("blocks on a missing media file until it is restored", async () => {
    const h = await exportTab();
    await h.platform.fs.remove("/media/photos/b.jpg");
    await run(() => fireEvent.click(exportButton()));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Export blocked: media file not found (b.jpg). Restore the file or re-import the folder.",
    );
    expect(h.platform.calls.save).toEqual([]);
    h.platform.fs.seedFile("/media/photos/b.jpg", "back");
    h.platform.script.saveAnswers.push("/tmp/out.mp4");
    await run(() => fireEvent.click(exportButton()));
    expect(h.platform.calls.save).toHaveLength(1);
    expect(screen.queryByText(/Export blocked/)).toBeNull();
  });

  it("cancels a running export", async () => {
    const finish = deferred<unknown>();
    const h = await exportTab({ onRun: () => finish.promise });
    h.platform.script.saveAnswers.push("/tmp/out.mp4");
    h.platform.script.commandHandlers.cancel_export = () => {
      finish.resolve({ status: "error", data: { code: "cancelled", message: "Export cancelled" } });
      return { status: "ok", data: { outputPath: "", durationMs: 0 } };
    };
    await run(() => fireEvent.click(exportButton()));
    await run(() => fireEvent.click(screen.getByRole("button", { name: "Cancel" })));
    expect(screen.getByText("Export cancelled.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(exportButton()).toBeEnabled();
  });

  it("shows an engine error, and leaves the running state when the runner throws", async () => {
    let mode: "error" | "throw" = "error";
    const h = await exportTab({
      onRun: () => {
        if (mode === "throw") return { status: "ok", data: { outputPath: "/tmp/out.mp4", durationMs: 12.5 } };
        return { status: "error", data: { code: "ffmpeg_failed", message: "ffmpeg exited with code 1" } };
      },
    });
    h.platform.script.saveAnswers.push("/tmp/out.mp4", "/tmp/out.mp4");
    await run(() => fireEvent.click(exportButton()));
    expect(screen.getByText("Export failed")).toBeInTheDocument();
    expect(screen.getByText("ffmpeg exited with code 1")).toBeInTheDocument();
    mode = "throw";
    await run(() => fireEvent.click(exportButton()));
    expect(screen.getByText("Export failed")).toBeInTheDocument();
    expect(h.store.exportExecutionState.status).toBe("error");
    expect(h.store.isExportInProgress).toBe(false);
    expect(exportButton()).toBeEnabled();
  });

  it("shows a failure's message in the tab and keeps the tool's lines for the event log", async () => {
    const message = "The export could not read “b.jpg” in /media/photos. Replace it, then export again.";
    const details =
      "[export kind=muxed video_segments=2 filter_complex_chars=0] ffmpeg exited with status 1: " +
      "[mjpeg @ 0x55d8b76ca200] bits 97 is invalid";
    const h = await exportTab({
      onRun: () => ({ status: "error", data: { code: "ffmpeg_failed", message, details } }),
    });
    h.platform.script.saveAnswers.push("/tmp/out.mp4");
    await run(() => fireEvent.click(exportButton()));
    expect(screen.getByText("Export failed")).toBeInTheDocument();
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(document.body).not.toHaveTextContent("[export kind=");
    expect(document.body).not.toHaveTextContent("@ 0x");
    expect(screen.queryByRole("region", { name: "Notifications" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Event log" }));
    const log = within(screen.getByRole("dialog", { name: "Event log" }));
    expect(log.getByText(`Export failed: ${message}`)).toBeInTheDocument();
    expect(log.getByText(details)).toBeInTheDocument();
  });

  it("falls back to a toast when notifications are not allowed", async () => {
    const h = await exportTab();
    h.platform.notifications.isPermissionGranted = async () => false;
    h.platform.notifications.requestPermission = async () => "denied";
    h.platform.script.saveAnswers.push("/tmp/out.mp4");
    await run(() => fireEvent.click(exportButton()));
    expect(
      within(screen.getByRole("region", { name: "Notifications" })).getByText("Export complete"),
    ).toBeInTheDocument();
  });

  it("retires a run's toasts when the next run starts, and after a failure", async () => {
    let fail = false;
    const h = await exportTab({
      onRun: (args) =>
        fail
          ? { status: "error", data: { code: "ffmpeg_failed", message: "ffmpeg exited with code 1" } }
          : okReply((args?.request as { job: { outputPath: string } }).job.outputPath),
    });
    h.platform.notifications.isPermissionGranted = async () => false;
    h.platform.notifications.requestPermission = async () => "denied";
    const toasts = () => within(screen.getByRole("region", { name: "Notifications" }));
    h.platform.script.saveAnswers.push("/tmp/one.mp4", "/tmp/two.mp4", "/tmp/three.mp4");
    await run(() => fireEvent.click(exportButton()));
    await run(() => fireEvent.click(exportButton()));
    expect(toasts().getAllByText("Export complete")).toHaveLength(1);
    fail = true;
    await run(() => fireEvent.click(exportButton()));
    expect(screen.getByText("Export failed")).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Notifications" })).toBeNull();
  });

  it("retires an earlier run's toast when a step before the next run fails", async () => {
    const h = await exportTab();
    h.platform.notifications.isPermissionGranted = async () => false;
    h.platform.notifications.requestPermission = async () => "denied";
    h.platform.script.saveAnswers.push("/tmp/one.mp4");
    await run(() => fireEvent.click(exportButton()));
    expect(screen.getByRole("region", { name: "Notifications" })).toHaveTextContent("Export complete");
    h.platform.dialogs.save = async () => Promise.reject(new Error("The dialog could not open"));
    await run(() => fireEvent.click(exportButton()));
    expect(screen.getByText("The dialog could not open")).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Notifications" })).toBeNull();
  });

  it("starts one export for a double click, and shows a failing step before the run", async () => {
    const h = await exportTab();
    const dialog = deferred<string | null>();
    h.platform.dialogs.save = async () => dialog.promise;
    await run(() => {
      fireEvent.click(exportButton());
      fireEvent.click(exportButton());
    });
    expect(exportButton()).toBeDisabled();
    dialog.resolve("/tmp/once.mp4");
    await run(() => undefined);
    expect(h.platform.calls.invoked.filter((c) => c.command === "run_export")).toHaveLength(1);
    expect(screen.getByText("Export complete")).toBeInTheDocument();

    h.platform.dialogs.save = async () => Promise.reject(new Error("The dialog could not open"));
    await run(() => fireEvent.click(exportButton()));
    expect(screen.getByText("The dialog could not open")).toBeInTheDocument();
    expect(h.store.isExportInProgress).toBe(false);
    expect(exportButton()).toBeEnabled();
  });

  it("does nothing when the save dialog is cancelled", async () => {
    const h = await exportTab();
    await run(() => fireEvent.click(exportButton()));
    expect(h.platform.calls.invoked.some((c) => c.command === "run_export")).toBe(false);
    expect(h.store.exportExecutionState.status).toBe("idle");
  });
});

describe("export progress labels", () => {
  const running: ExportRunningState = {
    status: "running",
    percent: 10,
    jobIndex: 1,
    jobCount: 3,
    currentOutputPath: "/o.mp4",
    outTimeMs: 0,
    totalDurationMs: 0,
    startedAtMs: 1_000,
  };
  it.each([
    [{}, "Exporting job 2 of 3…"],
    [{ phase: "encode_segments" }, "Exporting job 2 of 3…"],
    [{ phase: "encode_segments", segmentCount: 40 }, "Encoding clips… (0 of 40 pieces complete)"],
    [{ phase: "stitch", stitchChunkCount: 4, stitchChunksCompleted: 1 }, "Stitching clips… (1 of 4 batches complete)"],
    [{ phase: "stitch", stitchChunkCount: 2, stitchPassIndex: 1 }, "Merging stitched batches… (0 of 2 complete)"],
    [{ phase: "stitch" }, "Stitching clips…"],
    [{ phase: "mux" }, "Muxing audio…"],
    [{ phase: "encode" }, "Rendering timeline…"],
    [{ phase: "encode", message: "Finalizing export…" }, "Finalizing export…"],
  ] as const)("%o reads %s", (extra, label) => {
    expect(exportPhaseLabel({ ...running, ...extra })).toBe(label);
  });

  it("pulses after 15 s of segment encoding without a finished segment", () => {
    const segmented = { ...running, phase: "encode_segments" as const, segmentCount: 40, segmentsCompleted: 0 };
    expect(shouldPulseDetail(segmented, 16_000)).toBe(false);
    expect(shouldPulseDetail(segmented, 16_001)).toBe(true);
    expect(shouldPulseDetail({ ...segmented, segmentsCompleted: 1 }, 60_000)).toBe(false);
  });
});
