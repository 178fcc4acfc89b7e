#include "export/request/visual_input_check.h"

#include <algorithm>

#include "export/graph/decimal_text.h"
#include "export/tool/ffmpeg_command.h"
#include "export/tool/tool_run.h"
#include "media/media_binary.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

// Inputs decoded by one run at most. Each holds one decoded picture until
// its run ends, and every run costs a process start; eight keeps the starts
// few, and big pictures make shorter runs.
constexpr std::size_t kInputsPerRun = 8;

enum class Verdict { AllDecode, SomeFail, Cancelled, SpawnFailed, Killed };

struct RunVerdict {
  Verdict verdict = Verdict::AllDecode;
  // Why it failed: the system's error, how the decoder ended, or what the
  // decoder said.
  std::string detail;
};

RunVerdict decode_batch(const std::string& ffmpeg, const std::vector<VisualProbeInput>& batch,
                        const CancelFlag& cancel) {
  const FfmpegRunOutcome run =
      run_ffmpeg_watched(ffmpeg, visual_probe_args(batch), kPoolPollInterval, cancel, [](std::uint64_t) {});
  switch (run.kind) {
    case FfmpegRunOutcome::Kind::Cancelled:
      return {Verdict::Cancelled, {}};
    case FfmpegRunOutcome::Kind::SpawnFailed:
      return {Verdict::SpawnFailed, run.system_error};
    case FfmpegRunOutcome::Kind::WaitFailed:
    case FfmpegRunOutcome::Kind::Finished:
      break;
  }
  // A decoder killed from outside says nothing about the pictures.
  if (run.kind == FfmpegRunOutcome::Kind::Finished && !run.status.exited) return {Verdict::Killed, run.status.text()};
  if (run.succeeded()) return {Verdict::AllDecode, {}};
  return {Verdict::SomeFail, run.error_output};
}

// The message names the file; the decoder's own lines go to the details,
// for a report.
ExportRunResult no_frame_result(const VisualProbeInput& input, const std::string& decoder_output) {
  const std::string path = lossy_utf8(input.path);
  const std::string details =
      "ffmpeg found no frame in " + path + (decoder_output.empty() ? "" : ":\n") + lossy_utf8(decoder_output);
  if (!input.video) {
    return ExportRunResult::error(ExportErrorCode::InvalidInput, "Photo cannot be decoded: " + path, details);
  }
  return ExportRunResult::error(
      ExportErrorCode::InvalidInput,
      "Video clip '" + input.clip_id + "' has no footage at " + std::to_string(input.start_ms) + " ms of " + path,
      details);
}

}  // namespace

std::vector<VisualProbeInput> visual_probe_inputs(const RunExportRequest& request) {
  std::vector<VisualProbeInput> inputs;
  if (request.job.kind != "muxed" && request.job.kind != "video_only") return inputs;
  for (const VideoSegmentInput& seg : request.job.ir.video_segments) {
    const ExportAssetInput* asset = nullptr;
    for (const ExportAssetInput& a : request.assets) {
      if (a.asset_id == seg.asset_id) {
        asset = &a;
        break;
      }
    }
    if (!asset) continue;
    VisualProbeInput input;
    input.path = asset->path;
    input.video = asset->kind == "video";
    if (input.video) input.start_ms = seg.source_start_ms.value_or(0);
    // A clip read from its start gives its first frame, or ffmpeg fails on
    // it at once by itself; only a later start can find no frame at all.
    if (input.video && input.start_ms == 0) continue;
    const bool seen = std::any_of(inputs.begin(), inputs.end(), [&](const VisualProbeInput& other) {
      return other.path == input.path && other.video == input.video && other.start_ms == input.start_ms;
    });
    if (seen) continue;
    input.clip_id = seg.clip_id;
    // Every coded sample is read at the smallest size as at the full one,
    // so a damaged picture fails the same, for a fraction of the memory.
    if (!input.video && named_for_reduced_decode(input.path)) input.reduction = kLargestPictureReduction;
    inputs.push_back(std::move(input));
  }
  return inputs;
}

std::vector<std::string> visual_probe_args(const std::vector<VisualProbeInput>& batch) {
  FfmpegCommand command;
  command.prelude = FfmpegCommand::Prelude::ReadOnly;
  for (const VisualProbeInput& input : batch) {
    if (input.video) {
      // Accurate seeking keeps the frames from the start on, as the
      // export's trim does.
      command.inputs.insert(command.inputs.end(), {"-ss", fixed6(static_cast<double>(input.start_ms) / 1000.0)});
    } else {
      // Read like the export reads a still: the one file named, even with
      // "%d" in its name.
      if (input.reduction > 0)
        command.inputs.insert(command.inputs.end(), {"-lowres", std::to_string(input.reduction)});
      command.inputs.insert(command.inputs.end(), {"-f", "image2", "-pattern_type", "none"});
    }
    command.inputs.insert(command.inputs.end(), {"-i", media_path_argument(input.path)});
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    command.outputs.push_back({{"-map", std::to_string(i) + ":v:0", "-frames:v", "1", "-f", "null"}, "-"});
  }
  // A run option, read wherever it stands: the run fails as soon as one
  // output gets no frame.
  command.run_options = {"-abort_on", "empty_output_stream"};
  return ffmpeg_arguments(command);
}

std::optional<ExportRunResult> check_visual_inputs(const RunExportRequest& request, const CancelFlag& cancel,
                                                   CostGate& gate) {
  const std::vector<VisualProbeInput> inputs = visual_probe_inputs(request);
  if (inputs.empty()) return std::nullopt;
  const std::string ffmpeg = resolve_media_binary("ffmpeg", kFfmpegPathVariable);
  auto answer = [](const RunVerdict& v) -> std::optional<ExportRunResult> {
    if (v.verdict == Verdict::Cancelled) return ExportRunResult::cancelled();
    if (v.verdict == Verdict::SpawnFailed) {
      return step_failure_result(StepOutcome::failure(tool_start_failure("Failed to spawn ffmpeg: " + v.detail)));
    }
    if (v.verdict == Verdict::Killed) {
      const std::string details = "ffmpeg failed while reading the export's pictures: ended by " + v.detail;
      return step_failure_result(StepOutcome::failure(describe_tool_failure({{}, details, details})));
    }
    return std::nullopt;
  };
  // A run holds each of its pictures decoded until it ends: runs are cut
  // by what their pictures cost, and wait for room among the process's
  // other decodes.
  std::vector<std::uint64_t> costs;
  costs.reserve(inputs.size());
  for (const VisualProbeInput& input : inputs) {
    costs.push_back(input.video ? 0 : picture_file_cost_bytes(input.path, input.reduction));
  }
  const auto decode = [&](std::size_t first, std::size_t count) {
    const auto begin = static_cast<std::ptrdiff_t>(first);
    const auto end = static_cast<std::ptrdiff_t>(first + count);
    const AdmittedCost admitted(gate, picture_run_cost({costs.begin() + begin, costs.begin() + end}));
    return decode_batch(ffmpeg, {inputs.begin() + begin, inputs.begin() + end}, cancel);
  };
  std::size_t first = 0;
  for (const std::size_t count : picture_runs(costs, gate.budget(), kInputsPerRun)) {
    const RunVerdict verdict = decode(first, count);
    if (verdict.verdict != Verdict::AllDecode) {
      if (auto stop = answer(verdict)) return stop;
      // Some input of the batch yields nothing: one run per input tells which.
      for (std::size_t k = first; k < first + count; ++k) {
        const RunVerdict alone = decode(k, 1);
        if (auto stop = answer(alone)) return stop;
        if (alone.verdict == Verdict::SomeFail) return no_frame_result(inputs[k], alone.detail);
      }
    }
    first += count;
  }
  return std::nullopt;
}

}  // namespace tessavolta
