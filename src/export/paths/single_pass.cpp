/*
 * Turns one export job into a single ffmpeg command and runs it. The job's kind chooses a planner,
 * which checks the request and builds a filter graph together with the length to write and the
 * length to measure progress against. The output labels present in that plan then decide the
 * streams, codecs and container of the command. Planning touches no output, so a request refused
 * there leaves no folder or partial file behind. Only a successful run goes on to finish the
 * partial output.
 */
#include "export/paths/single_pass.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "export/finished_file_check.h"
#include "export/graph/decimal_text.h"
#include "export/graph/filtergraph.h"
#include "export/output_checks.h"
#include "export/output_guard.h"
#include "export/paths/pieces/piece_export.h"
#include "export/paths/segmented/segment_export.h"
#include "export/paths/stale_leftovers.h"
#include "export/progress.h"
#include "export/request/visual_input_check.h"
#include "export/result.h"
#include "export/tool/encode.h"
#include "export/tool/tool_run.h"
#include "media/media_binary.h"
#include "probe/ffprobe.h"
#include "process/utf8.h"

namespace tessavolta {

namespace {

// Opens the error messages of plan_video_job, which is called for the two video kinds alone; any
// other kind falls through to the last label.
std::string kind_label(std::string_view kind) {
  if (kind == "muxed") return "Muxed";
  if (kind == "video_only") return "Video-only";
  if (kind == "audio_only") return "Audio-only";
  return "Audio stem";
}

// What one encoder run of the single pass needs.
struct SinglePassPlan {
  // The labels set in here select the output: a video label makes an MP4, an audio label alone
  // makes a WAV, and neither makes no command.
  FilterGraphPlan graph;
  // The length written ("-t"), and the length that progress is measured
  // against: the timeline for every job but a stem, whose file lasts only
  // its own stretch.
  std::uint64_t output_length_ms = 0;
  std::uint64_t progress_total_ms = 0;
  // Stays 0 in audio plans; it is read only when the graph has a video label.
  double fps = 0.0;
};

using PlanOutcome = std::variant<SinglePassPlan, ExportError>;

ExportError invalid(std::string message) { return ExportError{ExportErrorCode::InvalidInput, std::move(message), {}}; }

// When a clip has several audio segments, the first in list order wins. The pointer leads into the
// request's own list, so it is valid only as long as the request is; null means that no segment
// matches.
const AudioSegmentInput* first_audio_segment_of_clip(const CompositionIrInput& ir, const std::string& clip_id) {
  for (const auto& seg : ir.audio_segments) {
    if (seg.clip_id == clip_id) return &seg;
  }
  return nullptr;
}

// Plans both video kinds; with_audio decides whether missing sound is an error or sound is left
// out altogether. The cheap checks on the request come first, then inputs are built for each
// stream, then the chains that lead to the mapped labels. The first error ends planning.
PlanOutcome plan_video_job(const RunExportRequest& request, bool with_audio) {
  const auto& job = request.job;
  const auto& ir = job.ir;
  const std::string label = kind_label(job.kind);
  if (ir.video_segments.empty()) return invalid(label + " export requires at least one video segment.");
  if (ir.total_duration_ms == 0) return invalid("Export timeline duration must be greater than zero.");
  if (with_audio && ir.audio_segments.empty()) return invalid(label + " export requires at least one audio segment.");
  auto dims = resolve_dimensions(job);
  if (!dims) return invalid(dims.error());

  auto video = build_video_inputs(ir.video_segments, request.assets, *dims);
  if (!video) return invalid(video.error());
  SinglePassPlan plan;
  plan.fps = dims->fps;
  plan.output_length_ms = ir.total_duration_ms;
  plan.progress_total_ms = ir.total_duration_ms;
  // One list gathers the statements of picture and sound, since ffmpeg is given a single graph for
  // both.
  std::vector<std::string> statements = video->statements;
  std::vector<std::string> audio_args;
  std::vector<std::string> audio_labels;
  if (with_audio) {
    // ffmpeg numbers its inputs in the order of the command line. The number of video segments is
    // passed as the offset for the sound: after 3 video segments, the first sound input is number
    // 3.
    auto audio = build_audio_inputs(ir.audio_segments, request.assets, ir.video_segments.size());
    if (!audio) return invalid(audio.error());
    statements.insert(statements.end(), audio->statements.begin(), audio->statements.end());
    audio_args = audio->input_args;
    audio_labels = audio->labels;
  }
  auto video_pad = build_video_chain(statements, ir.video_segments, video->labels, dims->fps);
  if (!video_pad) return invalid(video_pad.error());
  plan.graph.video_label = *video_pad;
  if (with_audio) {
    auto audio_pad = build_audio_chain(statements, audio_labels, ir.total_duration_ms, ir.master_gain);
    if (!audio_pad) return invalid(audio_pad.error());
    plan.graph.audio_label = *audio_pad;
  }
  // Video inputs must come first, as the numbers used by the sound statements count on it. Without
  // sound, audio_args is empty and adds nothing.
  plan.graph.input_args = concat_input_args(video->input_args, audio_args);
  plan.graph.graph = join_statements(statements);
  return plan;
}

PlanOutcome plan_audio_only(const RunExportRequest& request) {
  const auto& ir = request.job.ir;
  if (ir.audio_segments.empty()) return invalid("Audio-only export requires at least one audio segment.");
  if (ir.total_duration_ms == 0) return invalid("Export timeline duration must be greater than zero.");
  // No picture inputs come before the sound here, so its inputs are numbered from 0.
  auto audio = build_audio_inputs(ir.audio_segments, request.assets, 0);
  if (!audio) return invalid(audio.error());
  std::vector<std::string> statements = audio->statements;
  auto pad = build_audio_chain(statements, audio->labels, ir.total_duration_ms, ir.master_gain);
  if (!pad) return invalid(pad.error());
  SinglePassPlan plan;
  plan.graph.input_args = audio->input_args;
  plan.graph.graph = join_statements(statements);
  plan.graph.audio_label = *pad;
  plan.output_length_ms = ir.total_duration_ms;
  plan.progress_total_ms = ir.total_duration_ms;
  return plan;
}

// One clip's sound alone, from its own start. The fades sit on the clip's
// stretch of the timeline (not on the whole source file), so a fade-out is
// heard even when the clip uses only part of its file.
PlanOutcome plan_audio_stem(const RunExportRequest& request) {
  const auto& job = request.job;
  const auto& ir = job.ir;
  if (!job.clip_id) return invalid("Audio stem export requires clipId.");
  const AudioSegmentInput* seg = first_audio_segment_of_clip(ir, *job.clip_id);
  if (!seg) return invalid("Audio segment not found for clipId '" + *job.clip_id + "'");
  if (ir.audio_segments.empty()) return invalid("Audio stem export requires at least one audio segment.");
  if (ir.total_duration_ms == 0) return invalid("Export timeline duration must be greater than zero.");
  const ExportAssetInput* asset = find_asset(request.assets, seg->asset_id);
  if (!asset) return invalid("Asset not found for id '" + seg->asset_id + "'");

  const std::uint64_t stretch_ms = audio_stretch_ms(*seg);
  // A missing source start counts as 0, and an unknown asset duration is replaced by the stretch.
  // A start of 2000 ms and a stretch of 4000 ms then give a source range of 2.0 to 6.0 seconds and
  // a stretch of 4.0.
  const double start = static_cast<double>(seg->source_start_ms.value_or(0)) / 1000.0;
  const double source_length = static_cast<double>(asset->duration_ms.value_or(stretch_ms)) / 1000.0;
  const double stretch = static_cast<double>(stretch_ms) / 1000.0;
  std::vector<std::string> statements{
      audio_clip_statement({"[0:a]", start, start + source_length, stretch, seg->audio_params, 0, "stem0"})};
  // The master gain applies to a lone stem as it does to the full mix. The returned pad is the one
  // to map, rather than assuming that the sound still ends in stem0.
  const std::string pad = apply_master_gain_node(statements, "stem0", ir.master_gain);

  SinglePassPlan plan;
  plan.graph.input_args = {"-i", ffmpeg_input_path(asset->path)};
  plan.graph.graph = join_statements(statements);
  plan.graph.audio_label = pad;
  plan.output_length_ms = stretch_ms;
  plan.progress_total_ms = stretch_ms;
  return plan;
}

// Kinds are matched exactly, and an unknown one is reported as UnsupportedJob, unlike the
// planners' own refusals, which are InvalidInput.
PlanOutcome plan_single_pass(const RunExportRequest& request) {
  const std::string& kind = request.job.kind;
  if (kind == "muxed") return plan_video_job(request, true);
  if (kind == "video_only") return plan_video_job(request, false);
  if (kind == "audio_only") return plan_audio_only(request);
  if (kind == "audio_stem") return plan_audio_stem(request);
  return ExportError{ExportErrorCode::UnsupportedJob, "Unsupported export job kind '" + kind + "'", {}};
}

// Divides as floating point so that the milliseconds survive: 1500 becomes 1.5 seconds, not 1.
std::string seconds_text(std::uint64_t ms) { return fixed6(static_cast<double>(ms) / 1000.0); }

// Nothing when the plan maps no output.
std::optional<FfmpegCommand> single_pass_command(const SinglePassPlan& plan, const std::filesystem::path& partial) {
  const auto& graph = plan.graph;
  FfmpegCommand command;
  command.inputs = graph.input_args;
  command.graph = graph.graph;
  command.progress = true;
  const std::string length = seconds_text(plan.output_length_ms);
  std::vector<std::string> options;
  // A video label is tested first, so a plan with both labels becomes one MP4 with the picture
  // mapped before the sound.
  if (graph.video_label) {
    options.insert(options.end(), {"-map", pad_ref(*graph.video_label)});
    if (graph.audio_label) options.insert(options.end(), {"-map", pad_ref(*graph.audio_label)});
    append_video_encoder_args(options, EncodeProfile::FinalOutput);
    append_output_frame_rate(options, plan.fps);
    if (graph.audio_label) {
      // Faststart puts the MP4 index ahead of the media data, so that playback can begin before
      // the whole file has been loaded.
      options.insert(options.end(), {"-c:a", "aac", "-movflags", "+faststart"});
    } else {
      options.emplace_back("-an");
    }
    options.insert(options.end(), {"-t", length, "-f", "mp4"});
  } else if (graph.audio_label) {
    // Sound without picture is written as uncompressed 16-bit PCM.
    options.insert(options.end(),
                   {"-map", pad_ref(*graph.audio_label), "-c:a", "pcm_s16le", "-t", length, "-f", "wav"});
  } else {
    return std::nullopt;
  }
  command.outputs.push_back({std::move(options), media_path_argument(partial.string())});
  return command;
}

ExportRunResult run_single_pass(const ExportProgressCallback& progress, const RunExportRequest& request,
                                const SinglePassPlan& plan, const ExportSessionClaim& claim) {
  const auto& job = request.job;
  const std::filesystem::path output(job.output_path);
  // The parent folder has to exist before the partial output is created for the same path.
  if (auto error = create_output_parent(output)) return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
  auto created = PartialOutput::create(claim, job.output_path);
  if (!created) return ExportRunResult::error(ExportErrorCode::InvalidInput, created.error());
  PartialOutput partial = std::move(created).value();

  const std::uint64_t total = plan.progress_total_ms;
  ExportProgressContext context;
  context.phase = "encode";
  context.message = "Rendering timeline…";
  // Reports the phase at 0 percent before ffmpeg starts, so the caller need not wait for the first
  // encoded output to see it.
  send_progress(progress, build_export_progress(0, total, context, 0.0));

  const std::string label = export_context_label(job.kind, job.ir.video_segments.size(), plan.graph.graph.size());
  auto command = single_pass_command(plan, partial.path());
  if (!command) {
    return ExportRunResult::error(ExportErrorCode::InvalidInput,
                                  "Filtergraph plan must map at least one output stream.");
  }

  const std::string ffmpeg = resolve_media_binary("ffmpeg", kFfmpegPathVariable);
  auto on_out_time = [&](std::uint64_t ms) {
    // The encoder's time can run slightly past the planned length, so the share is capped: with a
    // total of 12000 ms, 3000 gives 25 percent and 12100 gives 100. A total of zero reports 0
    // instead of dividing by it.
    const double percent =
        total == 0 ? 0.0 : std::min(static_cast<double>(ms) / static_cast<double>(total) * 100.0, 100.0);
    send_progress(progress, build_export_progress(ms, total, context, percent));
  };
  const FfmpegStep step{ffmpeg, *command, partial.path(), kEncoderPollInterval, label, SystemErrorStyle::Bare};
  const StepOutcome run = run_ffmpeg_step(step, claim.cancel_flag(), on_out_time);
  // A failed or cancelled run returns here, so an incomplete file never reaches finish.
  if (!run.ok()) return step_failure_result(run);
  return partial.finish(request, claim, {progress, total});
}

}  // namespace

ExportRunResult run_single_pass_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                       const ExportSessionClaim& claim) {
  PlanOutcome plan = plan_single_pass(request);
  // The plan is either an error or a complete SinglePassPlan, so once the error case has returned,
  // the std::get below cannot throw.
  if (auto* error = std::get_if<ExportError>(&plan)) return ExportRunResult{*error};
  return run_single_pass(progress, request, std::get<SinglePassPlan>(plan), claim);
}

}  // namespace tessavolta
