#pragma once
// What preview stills and preview sound have in common: the reply record,
// the path hash in their file names, the private folder they are written to,
// and one ffmpeg run that either puts a complete file in place or fails.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/tool/ffmpeg_command.h"
#include "probe/media_file.h"
#include "process/child_process.h"

namespace tessavolta {

enum class PreviewErrorCode { NotFound, Unreadable, FfmpegFailed };

std::string_view to_string(PreviewErrorCode code);

struct PreviewError {
  PreviewErrorCode code;
  std::string message;
};

// {"status": "ok", "data": {"path"}} or {"status": "error", "data": {"code", "message"}}.
class PreviewFileResult {
 public:
  static PreviewFileResult ok(std::string path) { return PreviewFileResult(std::move(path)); }
  static PreviewFileResult error(PreviewErrorCode code, std::string message) {
    return PreviewFileResult(PreviewError{code, std::move(message)});
  }

  bool is_ok() const { return std::holds_alternative<std::string>(value_); }
  const std::string& path() const { return std::get<std::string>(value_); }
  const PreviewError& error() const { return std::get<PreviewError>(value_); }

 private:
  explicit PreviewFileResult(std::variant<std::string, PreviewError> value) : value_(std::move(value)) {}
  std::variant<std::string, PreviewError> value_;
};

nlohmann::json to_json(const PreviewFileResult& result);

// The answer for a media path refused before any tool opened it.
PreviewFileResult preview_file_refusal(MediaFileRefusal refusal);

// SipHash-1-3 with both keys 0 over the path's bytes and a closing 0xFF:
// stable across runs and builds, so a file's preview name is too.
std::uint64_t preview_path_hash(std::string_view path);

// The folder preview files go to: "slideshow-preview-<uid>" inside the
// system temporary directory, created with mode 0700 when missing. The
// temporary directory is shared between users; a folder of that name that is
// not a real directory owned by us is refused rather than written into.
// Nothing, with the reason in `error`, when it cannot be had, or, without
// `create`, when it is not there yet.
std::optional<std::string> preview_directory(std::string* error, bool create = true);

// A fresh name inside `dir` for a run's output before it is renamed to
// `name`: unique across this process's runs and across processes.
std::string preview_partial_path(const std::string& dir, const std::string& name);

// A tool's error output as text for a message, without its trailing line ends.
std::string trimmed_error_output(const std::string& bytes);

struct PreviewRun {
  std::string media_path;
  std::string file_name;  // of the result, inside preview_directory()
  // The ffmpeg command that writes to `output`.
  std::function<FfmpegCommand(const std::string& output)> command;
  std::string failure_message;    // "… failed for " — the path and error output follow
  std::string no_output_message;  // "… no output for " — the path follows
  // Past this the run is killed: a still takes well under a second, a
  // soundtrack a few seconds per hour of sound.
  TimeLimit time_limit;
  // Raised by the caller when the result is no longer wanted: the run is
  // killed and nothing is put in place.
  const std::atomic<bool>* stop = nullptr;
};

// The limits of the two preview runs.
inline constexpr TimeLimit kPreviewFrameTimeLimit{std::chrono::seconds(30)};
inline constexpr TimeLimit kPreviewAudioTimeLimit{std::chrono::minutes(10)};

// Checks the media path, runs ffmpeg into a temporary name beside the result
// and renames it into place only when the run succeeded with a non-empty
// file; any earlier file of the result's name is removed first, so it can
// never pass for this run's output.
PreviewFileResult run_preview_extraction(const PreviewRun& run);

}  // namespace tessavolta
