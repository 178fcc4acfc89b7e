#pragma once
// The outcome of one export encoder run, decided in one place: spawn,
// watch, cancel and wait (run_ffmpeg_watched), then the exit status turned
// into done, a failure text with the run's context label, or a cancel. The
// single pass, the segment and piece encoders, the stitch and the mux all
// go through it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/request/request.h"
#include "export/result.h"
#include "export/tool/ffmpeg_command.h"
#include "export/tool/tool_failure.h"
#include "export/tool/watched_run.h"

namespace tessavolta {

// Done, failed with the text that says why, or cancelled. A cancel is known
// by its kind alone: it carries no text, and the export's answer to it is
// written once (ExportRunResult::cancelled).
struct StepOutcome {
  enum class Kind { Done, Failed, Cancelled };
  Kind kind = Kind::Done;
  // Of a failure only: the user's words, and the details for the event log.
  std::string message;
  std::string details;
  static StepOutcome done() { return {}; }
  static StepOutcome failure(FailureText text) {
    return {Kind::Failed, std::move(text.message), std::move(text.details)};
  }
  // A failure whose text is already in the user's words.
  static StepOutcome failure(std::string message) { return {Kind::Failed, std::move(message), {}}; }
  static StepOutcome cancelled() { return {Kind::Cancelled, {}, {}}; }
  bool ok() const { return kind == Kind::Done; }
  bool is_cancel() const { return kind == Kind::Cancelled; }
};

// "[export kind={} video_segments={} filter_complex_chars={}]"
std::string export_context_label(std::string_view kind, std::size_t video_segments, std::size_t filter_complex_chars);

// "{label} ffmpeg exited with status {code}: {tail}" or, without an exit
// code, "{label} ffmpeg failed: {tail}"; the tail is at most the last 2048
// bytes of the error output, cut on a character boundary.
std::string format_ffmpeg_failure_with_context(std::string_view error_output, std::optional<int> exit_code,
                                               std::string_view label);

// The label in front of a spawn or wait failure. The single pass names only
// the system's error; the runs of a long job put the context label first.
enum class SystemErrorStyle { Bare, Labelled };

struct FfmpegStep {
  std::string ffmpeg;
  FfmpegCommand command;
  // Deleted when the run fails or is cancelled (not when it cannot start).
  std::filesystem::path output;
  std::chrono::milliseconds poll_interval{100};
  std::string label;  // export_context_label of the run
  SystemErrorStyle style = SystemErrorStyle::Labelled;
};

// Writes the command's graph file when it needs one (a file that cannot be
// written is the run's failure), then runs the command.
StepOutcome run_ffmpeg_step(const FfmpegStep& step, const CancelFlag& cancel,
                            const std::function<void(std::uint64_t out_time_ms)>& on_out_time_ms);

// An outcome as the export's answer: "cancelled" or "ffmpeg_failed".
ExportRunResult step_failure_result(const StepOutcome& outcome);

}  // namespace tessavolta
