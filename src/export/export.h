#pragma once
// The entry of the export engine: checks a request, claims the one export
// slot, encodes the job (one ffmpeg run, or segments that are stitched) and
// answers with an ExportRunResult. Also the routines that every encoder run
// of an export shares: the running export's record and its cancel flag, the
// partial-file move and removal, and the failure text with its context label.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "export/progress.h"
#include "export/request/request.h"
#include "export/result.h"
#include "export/tool/watched_run.h"
#include "progress/progress_channel.h"

namespace tessavolta {

// The record of the running export.
struct ExportSession {
  // Set by the single-pass path once it knows it; the segmented path never
  // sets it.
  std::optional<std::filesystem::path> partial_output_path;
  CancelFlag cancel_flag = std::make_shared<std::atomic<bool>>(false);
  // Set, under the slot's lock, once the output file is in place: from then
  // on the export can no longer be cancelled.
  bool output_in_place = false;
};

// The single export slot: empty while no export runs. Its lock is held only
// to read or change the record, never while encoding or waiting.
struct ActiveExportSlot {
  std::mutex mutex;
  std::optional<ExportSession> session;
};
extern ActiveExportSlot ACTIVE_EXPORT;

// Holds ACTIVE_EXPORT's record for one run and removes it on every way out.
class ExportSessionClaim {
 public:
  // Nothing when another export holds the slot.
  static std::optional<ExportSessionClaim> claim();
  ExportSessionClaim(ExportSessionClaim&& other) noexcept
      : cancel_flag_(std::move(other.cancel_flag_)), owns_(other.owns_) {
    other.owns_ = false;
  }
  ExportSessionClaim(const ExportSessionClaim&) = delete;
  ExportSessionClaim& operator=(const ExportSessionClaim&) = delete;
  ExportSessionClaim& operator=(ExportSessionClaim&&) = delete;
  ~ExportSessionClaim();

  const CancelFlag& cancel_flag() const { return cancel_flag_; }

 private:
  explicit ExportSessionClaim(CancelFlag flag) : cancel_flag_(std::move(flag)), owns_(true) {}
  CancelFlag cancel_flag_;
  bool owns_;
};

// Creates the output's folder and its missing ancestors; the error text
// ("Failed to create export directory {}: {}") when that fails.
std::optional<std::string> create_output_parent(const std::filesystem::path& output);

// The running export's cancel flag, or null when no export runs.
CancelFlag current_cancel_flag();

// Enters the partial path of the running export in its record.
void set_active_partial_output(const std::filesystem::path& partial);

// Deletes whatever is at `path`; every error is ignored.
void remove_partial_output(const std::filesystem::path& path);

// Moves the partial file into place, replacing a file already there.
// Nothing on success, else the error text.
std::optional<std::string> finalize_partial_output(const std::filesystem::path& partial,
                                                   const std::filesystem::path& output);

enum class FinalizeOutcome { InPlace, Cancelled, Failed };
// The last step of every export that writes a file: under the slot's lock,
// either the cancel flag is already up (the partial file is deleted and the
// export is cancelled) or the file is moved into place and the record is
// marked so that a cancel arriving later finds no export to stop. An export
// thus never both leaves a file and answers "cancelled". A failed move
// deletes the partial file and puts its text in `error`.
FinalizeOutcome finalize_unless_cancelled(const std::filesystem::path& partial, const std::filesystem::path& output,
                                          const CancelFlag& cancel, std::string* error);

// "{output}.partial", beside the output.
std::filesystem::path partial_output_path_for(const std::string& output_path);

// "[export kind={} video_segments={} filter_complex_chars={}]"
std::string export_context_label(std::string_view kind, std::size_t video_segments, std::size_t filter_complex_chars);

// "{label} ffmpeg exited with status {code}: {tail}" or, without an exit
// code, "{label} ffmpeg failed: {tail}"; the tail is at most the last 2048
// bytes of the error output, cut on a character boundary.
std::string format_ffmpeg_failure_with_context(std::string_view error_output, std::optional<int> exit_code,
                                               std::string_view label);

// The finished file's duration, 0 when it cannot be measured.
std::uint64_t probe_output_duration_ms(const std::filesystem::path& path);

// Runs one export to its answer. Progress goes to `channel` (send failures
// are ignored).
ExportRunResult run_export_blocking(RunExportRequest request, std::shared_ptr<ProgressChannel> channel);

// The run proper, once the slot is claimed: chooses the path and encodes.
ExportRunResult run_export_inner(const ExportProgressCallback& progress, const RunExportRequest& request,
                                 const CancelFlag& cancel);

// One ffmpeg run for the whole job, whatever its number of segments.
ExportRunResult run_single_pass_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                       const CancelFlag& cancel);

// The reply of cancel_export: raises the running export's flag and deletes
// its partial file when it names one.
ExportRunResult cancel_running_export();

}  // namespace tessavolta
