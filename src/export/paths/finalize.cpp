// The end of a long job: the stitched video muxed with the mixed sound, or
// copied, into the partial file, which then moves into place. Also the
// helpers that every long-job run shares.

#include <algorithm>
#include <system_error>

#include "export/finished_file_check.h"
#include "export/graph/decimal_text.h"
#include "export/paths/long_job.h"
#include "media/media_binary.h"

namespace tessavolta {

namespace {

// Carries a long job's two ends: start_long_job checks the request and makes the partial output
// and the job folder, and finalize_long_job later fills that partial, checks it and moves it into
// place. Between them run_ffmpeg_command turns ffmpeg's out time into a percent of the whole job,
// within the band of the step that runs. Failures travel back as values, an error text, a
// StepOutcome or an ExportRunResult, and the first step that gives one ends the work, except that
// finalize_long_job still waits for the tail.
std::uint64_t truncate_ms(double value) { return value <= 0 ? 0 : static_cast<std::uint64_t>(value); }

}  // namespace

// `fraction` is a share of the whole job, not of a band, so a band's start goes in as it stands:
// 0.5 of a 10000 ms timeline gives 5000 ms and 50 percent.
ExportProgressPayload band_progress(std::uint64_t total, const ExportProgressContext& context, double fraction) {
  const double percent = std::clamp(fraction * 100.0, 0.0, 100.0);
  return build_export_progress(truncate_ms(static_cast<double>(total) * fraction), total, context, percent);
}

std::string display_name(const std::string& path) {
  // Both separators count, whichever comes last: "a/b\c.mp4" gives "c.mp4". A path without one
  // comes back whole, and one that ends in a separator gives an empty name.
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

ExportRunResult failed_result(std::string details) {
  // Wrapped as a step's internal failure, so the job's own errors become answers by the same route
  // as those of failed ffmpeg runs.
  return step_failure_result(StepOutcome::failure(internal_failure(std::move(details))));
}

void send_encode_start(const ExportProgressCallback& progress, std::size_t n, std::uint64_t total) {
  ExportProgressContext context;
  context.phase = "encode_segments";
  context.encode_count = n;
  context.encodes_completed = 0;
  context.encodes_in_flight = 0;
  context.message = "Encoding " + std::to_string(n) + " clips…";
  send_progress(progress, build_export_progress(0, total, context, 0.0));
}

StepOutcome run_ffmpeg_command(const JobRuns& job, const BandedRun& run) {
  const ProgressBand band = run.band;
  auto on_out_time = [&](std::uint64_t ms) {
    // An empty timeline would divide by zero, so its share stays 0 and the percent rests at the
    // band's start.
    const double share = job.total_ms == 0 ? 0.0 : static_cast<double>(ms) / static_cast<double>(job.total_ms);
    // The step's share is stretched over its band: halfway through the mux band, 0.95 + 0.05 * 0.5
    // gives 97.5 percent. The payload still carries the step's own `ms`, which starts from 0 again
    // with each run.
    const double percent = std::clamp((band.start + (band.end - band.start) * share) * 100.0, 0.0, 100.0);
    send_progress(job.progress, build_export_progress(ms, job.total_ms, run.context, percent));
  };
  const FfmpegStep step{job.ffmpeg,           run.command, run.output,
                        kEncoderPollInterval, job.label,   SystemErrorStyle::Labelled};
  return run_ffmpeg_step(step, job.cancel, on_out_time);
}

std::variant<MuxPlan, std::string> plan_mux(const RunExportRequest& request, std::size_t first_input) {
  const auto& ir = request.job.ir;
  if (ir.audio_segments.empty()) return std::string("Muxed export requires at least one audio segment.");
  if (ir.total_duration_ms == 0) return std::string("Export timeline duration must be greater than zero.");
  // Input numbers are settled here, before the command that uses them is built. In
  // mux_into_partial the stitched video is input 0, so sound added there has to be numbered from
  // 1.
  auto audio = build_audio_inputs(ir.audio_segments, request.assets, first_input);
  if (!audio) return audio.error();
  std::vector<std::string> statements = audio->statements;
  auto label = build_audio_chain(statements, audio->labels, ir.total_duration_ms, ir.master_gain);
  if (!label) return label.error();
  // An empty label can come back without an error, but it would leave the mux with no pad to map.
  if (label->empty()) return std::string("Muxed segmented export requires an audio filter label.");
  return MuxPlan{audio->input_args, join_statements(statements), *label};
}

std::variant<LongJobStart, ExportRunResult> start_long_job(const RunExportRequest& request, const LongJobPath& path,
                                                           const ExportSessionClaim& claim) {
  const auto& job = request.job;
  // Checks that need only the request come first, so a refused job leaves no partial file and no
  // folder behind.
  auto dims = resolve_dimensions(job);
  if (!dims) return ExportRunResult::error(ExportErrorCode::InvalidInput, dims.error());
  if (job.kind != "muxed" && job.kind != "video_only") {
    return ExportRunResult::error(ExportErrorCode::UnsupportedJob,
                                  "Segmented export does not support job kind '" + job.kind + "'.");
  }
  if (job.ir.total_duration_ms == 0) {
    return ExportRunResult::error(ExportErrorCode::InvalidInput, "Export timeline duration must be greater than zero.");
  }
  // What the mux would refuse is refused now, before minutes of encoding.
  std::optional<MuxPlan> mux;
  if (job.kind == "muxed") {
    auto planned = plan_mux(request, path.first_audio_input);
    // The text alternative of plan_mux is its error, and a MuxPlan means the mix can be built.
    if (auto* error = std::get_if<std::string>(&planned)) {
      return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
    }
    mux = std::get<MuxPlan>(std::move(planned));
  }

  if (auto error = create_output_parent(std::filesystem::path(job.output_path)))
    return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
  auto created = PartialOutput::create(claim, job.output_path);
  if (!created) return ExportRunResult::error(ExportErrorCode::InvalidInput, created.error());
  PartialOutput partial = std::move(created).value();

  std::string dir_error;
  auto dir = JobFolder::create(path.folder_prefix, job.output_path, &dir_error);
  if (!dir) return ExportRunResult::error(ExportErrorCode::InvalidInput, dir_error);
  // Moving the folder out empties the local's path, so its destructor removes nothing here. The
  // folder then lives as long as the returned start.
  return LongJobStart{*dims, std::move(mux), std::move(partial), std::move(*dir),
                      resolve_media_binary("ffmpeg", kFfmpegPathVariable)};
}

namespace {

std::optional<ExportRunResult> mux_into_partial(const std::string& ffmpeg, const std::filesystem::path& stitched,
                                                const RunExportRequest& request, const MuxPlan& plan,
                                                PartialOutput& partial, const ExportProgressCallback& progress,
                                                const ExportSessionClaim& claim) {
  const std::uint64_t total = request.job.ir.total_duration_ms;
  FfmpegCommand command;
  // The stitched video must stay the first input, since "0:v" below maps it by number.
  command.inputs = {"-i", stitched.string()};
  command.inputs.insert(command.inputs.end(), plan.audio_args.begin(), plan.audio_args.end());
  // A mix that is already encoded (the pieces' sound job) is copied.
  const bool encoded = plan.graph.empty();
  command.graph = plan.graph;
  // The video packets are copied, never encoded again. A graph's output is mapped as a pad and
  // encoded to AAC, while a mix without a graph is mapped by its plain label and copied. "-t"
  // takes seconds, so 12500 ms becomes 12.5, and "-f" names the format whatever the partial file
  // is called.
  command.outputs.push_back({{"-map", "0:v", "-map", encoded ? plan.audio_label : pad_ref(plan.audio_label), "-c:v",
                              "copy", "-c:a", encoded ? "copy" : "aac", "-movflags", "+faststart", "-t",
                              fixed6(static_cast<double>(total) / 1000.0), "-f", "mp4"},
                             media_path_argument(partial.path().string())});
  command.progress = true;
  ExportProgressContext context;
  context.phase = "mux";
  context.message = "Muxing audio…";
  // Sent before the run, so the job shows 95 percent and the mux message before ffmpeg reports any
  // time.
  send_progress(progress, band_progress(total, context, kMuxBand.start));
  const std::string label =
      export_context_label(request.job.kind, request.job.ir.video_segments.size(), plan.graph.size());
  const StepOutcome out = run_ffmpeg_command({ffmpeg, progress, claim.cancel_flag(), total, label},
                                             {command, partial.path(), context, kMuxBand});
  if (!out.ok()) return step_failure_result(out);
  return std::nullopt;
}

std::optional<ExportRunResult> copy_into_partial(const std::filesystem::path& stitched, PartialOutput& partial,
                                                 const RunExportRequest& request, const ExportSessionClaim& claim) {
  // copy_file cannot be interrupted once begun, so the cancel is looked at before it.
  if (cancel_requested(claim.cancel_flag())) return ExportRunResult::cancelled();
  std::error_code ec;
  // Without overwrite_existing, a file already at the partial's path would make the copy fail. The
  // error_code form turns a failure into an answer instead of an exception.
  std::filesystem::copy_file(stitched, partial.path(), std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    return failed_result(export_context_label(request.job.kind, request.job.ir.video_segments.size(), 0) +
                         " Failed to copy stitched video to partial output: " + ec.message());
  }
  return std::nullopt;
}

}  // namespace

ExportRunResult finalize_long_job(const std::string& ffmpeg, const JoinedVideo& video, const RunExportRequest& request,
                                  PartialOutput& partial, const ExportProgressCallback& progress,
                                  const ExportSessionClaim& claim, ReadBackTail& tail) {
  // Either helper gives nothing on success, so an empty `failed` lets the check run.
  auto failed = video.mux ? mux_into_partial(ffmpeg, video.video, request, *video.mux, partial, progress, claim)
                          : copy_into_partial(video.video, partial, request, claim);
  // The finished file is read back while the tail still reads the last
  // pieces: a damaged piece is still the answer, wherever the join, the mux
  // or this reading failed on it, and the file moves only once both agree.
  if (!failed) {
    failed = partial.check(request, claim, {progress, request.job.ir.total_duration_ms},
                           {.decode_video = video.decode_video});
  }
  // Waited for even when `failed` is set, and looked at before it, so a damaged piece replaces the
  // mux's or the check's own error.
  if (auto damaged = tail.wait()) return step_failure_result(*damaged);
  if (failed) return *failed;
  return partial.move_into_place(request, claim);
}

}  // namespace tessavolta
