/*
 * Takes one ffmpeg run from its step description to a StepOutcome. The command is prepared first
 * and then handed to the watched runner, and the way that run ended picks the branch. Failing
 * branches pass their details through the text builders of tool_failure.h, while a cancel carries
 * no text. Once ffmpeg has started, each ending but success removes the partial output.
 */
#include "export/tool/tool_run.h"

#include "export/output_guard.h"
#include "export/result.h"
#include "process/utf8.h"

namespace tessavolta {

namespace {
constexpr std::size_t kFailureTailBytes = 2048;
}

std::string export_context_label(std::string_view kind, std::size_t video_segments, std::size_t filter_complex_chars) {
  std::string label = "[export kind=";
  label += kind;
  label += " video_segments=";
  label += std::to_string(video_segments);
  label += " filter_complex_chars=";
  label += std::to_string(filter_complex_chars);
  label += "]";
  return label;
}

std::string format_ffmpeg_failure_with_context(std::string_view error_output, std::optional<int> exit_code,
                                               std::string_view label) {
  // The watched runner appends its own remarks, such as "ended by", at the end of the error
  // output, so cutting from the front keeps them.
  const std::string tail = utf8_tail(error_output, kFailureTailBytes);
  std::string message(label);
  if (exit_code) {
    message += " ffmpeg exited with status " + std::to_string(*exit_code) + ": ";
  } else {
    message += " ffmpeg failed: ";
  }
  message += tail;
  return message;
}

StepOutcome run_ffmpeg_step(const FfmpegStep& step, const CancelFlag& cancel,
                            const std::function<void(std::uint64_t out_time_ms)>& on_out_time_ms) {
  const std::string prefix = step.style == SystemErrorStyle::Labelled ? step.label + " " : std::string();
  auto prepared = prepare_ffmpeg_command(step.command);
  // No process has been started yet, so step.output is left alone.
  if (!prepared) return StepOutcome::failure(internal_failure(prepared.error()));
  const FfmpegRunOutcome run =
      run_ffmpeg_watched(step.ffmpeg, prepared->args, step.poll_interval, cancel, on_out_time_ms, kEncoderStallLimit);
  // The facts hold only a view of run.error_output, so they must be used while run is alive.
  const auto tool_failure = [&](std::string details) {
    return StepOutcome::failure(
        describe_tool_failure({command_input_paths(step.command.inputs), run.error_output, std::move(details)}));
  };
  switch (run.kind) {
    case FfmpegRunOutcome::Kind::SpawnFailed:
      return StepOutcome::failure(tool_start_failure(prefix + "Failed to spawn ffmpeg: " + run.system_error));
    case FfmpegRunOutcome::Kind::Cancelled:
      remove_partial_output(step.output);
      return StepOutcome::cancelled();
    case FfmpegRunOutcome::Kind::WaitFailed:
      remove_partial_output(step.output);
      return tool_failure(prefix + "Failed while waiting for ffmpeg: " + run.system_error + ". " +
                          format_ffmpeg_failure_with_context(run.error_output, std::nullopt, step.label));
    case FfmpegRunOutcome::Kind::Finished:
      break;
  }
  // A run stopped for lack of progress also comes here as Finished, and its status decides the
  // result.
  if (!run.status.success()) {
    remove_partial_output(step.output);
    return tool_failure(format_ffmpeg_failure_with_context(run.error_output, run.exit_code(), step.label));
  }
  return StepOutcome::done();
}

ExportRunResult step_failure_result(const StepOutcome& outcome) {
  // Call this only for an outcome that is not ok: every kind other than Cancelled, Done included,
  // becomes an FfmpegFailed error.
  if (outcome.kind == StepOutcome::Kind::Cancelled) {
    return ExportRunResult::cancelled();
  }
  return ExportRunResult::error(ExportErrorCode::FfmpegFailed, outcome.message, outcome.details);
}

}  // namespace tessavolta
