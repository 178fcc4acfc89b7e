// The export slot, the partial-file routines and the failure texts shared
// by every encoder run of an export.

#include <sys/stat.h>

#include <system_error>

#include "export/export.h"
#include "export/result.h"
#include "process/utf8.h"

namespace tessavolta {

ActiveExportSlot ACTIVE_EXPORT;

namespace {
constexpr std::size_t kFailureTailBytes = 2048;
}

std::optional<ExportSessionClaim> ExportSessionClaim::claim() {
  std::lock_guard lock(ACTIVE_EXPORT.mutex);
  if (ACTIVE_EXPORT.session) return std::nullopt;
  ACTIVE_EXPORT.session.emplace();
  return ExportSessionClaim(ACTIVE_EXPORT.session->cancel_flag);
}

ExportSessionClaim::~ExportSessionClaim() {
  if (!owns_) return;
  std::lock_guard lock(ACTIVE_EXPORT.mutex);
  ACTIVE_EXPORT.session.reset();
}

CancelFlag current_cancel_flag() {
  std::lock_guard lock(ACTIVE_EXPORT.mutex);
  if (!ACTIVE_EXPORT.session) return nullptr;
  return ACTIVE_EXPORT.session->cancel_flag;
}

void set_active_partial_output(const std::filesystem::path& partial) {
  std::lock_guard lock(ACTIVE_EXPORT.mutex);
  if (ACTIVE_EXPORT.session) ACTIVE_EXPORT.session->partial_output_path = partial;
}

void remove_partial_output(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) return;
  std::filesystem::remove(path, ec);
}

std::optional<std::string> finalize_partial_output(const std::filesystem::path& partial,
                                                   const std::filesystem::path& output) {
  struct stat meta;
  if (::stat(partial.c_str(), &meta) != 0) return "Partial export file missing at " + lossy_utf8(partial.string());
  std::error_code ec;
  std::filesystem::rename(partial, output, ec);
  if (ec) {
    return "Failed to move partial export " + lossy_utf8(partial.string()) + " to " + lossy_utf8(output.string()) +
           ": " + ec.message();
  }
  return std::nullopt;
}

FinalizeOutcome finalize_unless_cancelled(const std::filesystem::path& partial, const std::filesystem::path& output,
                                          const CancelFlag& cancel, std::string* error) {
  {
    std::lock_guard lock(ACTIVE_EXPORT.mutex);
    if (!cancel_requested(cancel)) {
      auto failure = finalize_partial_output(partial, output);
      if (!failure) {
        if (ACTIVE_EXPORT.session && ACTIVE_EXPORT.session->cancel_flag == cancel) {
          ACTIVE_EXPORT.session->output_in_place = true;
        }
        return FinalizeOutcome::InPlace;
      }
      if (error) *error = std::move(*failure);
    }
  }
  // Deleting happens outside the lock.
  remove_partial_output(partial);
  return cancel_requested(cancel) ? FinalizeOutcome::Cancelled : FinalizeOutcome::Failed;
}

std::filesystem::path partial_output_path_for(const std::string& output_path) {
  return std::filesystem::path(output_path + ".partial");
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

ExportRunResult cancel_running_export() {
  std::optional<std::filesystem::path> partial;
  {
    // The flag goes up under the lock, so that the last step of the export
    // (finalize_unless_cancelled) either sees it or has already put the file
    // in place; in that case there is nothing left to cancel.
    std::lock_guard lock(ACTIVE_EXPORT.mutex);
    if (!ACTIVE_EXPORT.session || ACTIVE_EXPORT.session->output_in_place) {
      return ExportRunResult::error(ExportErrorCode::InvalidInput, "No export is currently running.");
    }
    partial = ACTIVE_EXPORT.session->partial_output_path;
    ACTIVE_EXPORT.session->cancel_flag->store(true, std::memory_order_release);
  }
  if (partial) remove_partial_output(*partial);
  return ExportRunResult::cancelled();
}

}  // namespace tessavolta
