#include "export/tool/tool_run.h"

#include "export/export.h"
#include "export/result.h"

namespace tessavolta {

StepOutcome run_ffmpeg_step(const FfmpegStep& step, const CancelFlag& cancel,
                            const std::function<void(std::uint64_t out_time_ms)>& on_out_time_ms) {
  const std::string prefix = step.style == SystemErrorStyle::Labelled ? step.label + " " : std::string();
  auto prepared = prepare_ffmpeg_command(step.command);
  if (!prepared) return StepOutcome::failure(prepared.error());
  const FfmpegRunOutcome run =
      run_ffmpeg_watched(step.ffmpeg, prepared->args, step.poll_interval, cancel, on_out_time_ms);
  switch (run.kind) {
    case FfmpegRunOutcome::Kind::SpawnFailed:
      return StepOutcome::failure(prefix + "Failed to spawn ffmpeg: " + run.system_error);
    case FfmpegRunOutcome::Kind::Cancelled:
      remove_partial_output(step.output);
      return StepOutcome::cancelled();
    case FfmpegRunOutcome::Kind::WaitFailed:
      remove_partial_output(step.output);
      return StepOutcome::failure(prefix + "Failed while waiting for ffmpeg: " + run.system_error + ". " +
                                  format_ffmpeg_failure_with_context(run.error_output, std::nullopt, step.label));
    case FfmpegRunOutcome::Kind::Finished:
      break;
  }
  if (!run.status.success()) {
    remove_partial_output(step.output);
    return StepOutcome::failure(format_ffmpeg_failure_with_context(run.error_output, run.exit_code(), step.label));
  }
  return StepOutcome::done();
}

ExportRunResult step_failure_result(const StepOutcome& outcome) {
  if (outcome.kind == StepOutcome::Kind::Cancelled) {
    return ExportRunResult::cancelled();
  }
  return ExportRunResult::error(ExportErrorCode::FfmpegFailed, outcome.message);
}

}  // namespace tessavolta
