#include "export/output_guard.h"

#include <sys/stat.h>

#include <system_error>

#include "export/finished_file_check.h"
#include "export/session.h"
#include "probe/ffprobe.h"
#include "process/utf8.h"

namespace tessavolta {

std::optional<std::string> create_output_parent(const std::filesystem::path& output) {
  const std::filesystem::path parent = output.parent_path();
  if (parent.empty()) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return "Failed to create export directory " + lossy_utf8(parent.string()) + ": " + ec.message();
  return std::nullopt;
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

std::filesystem::path partial_output_path_for(const std::string& output_path) {
  return std::filesystem::path(output_path + ".partial");
}

std::uint64_t probe_output_duration_ms(const std::filesystem::path& path) {
  return probe_file_duration_ms(lossy_utf8(path.string()));
}

PartialOutput PartialOutput::beside(const std::string& output_path) {
  PartialOutput partial(partial_output_path_for(output_path));
  remove_partial_output(partial.path_);
  return partial;
}

PartialOutput::~PartialOutput() {
  if (owned_) remove_partial_output(path_);
}

ExportRunResult PartialOutput::finish(const RunExportRequest& request, const CancelFlag& cancel) {
  if (auto damaged = finished_file_error(path_, finished_file_expectation(request))) {
    return ExportRunResult::error(ExportErrorCode::FfmpegFailed, *damaged);
  }
  std::string error;
  const std::filesystem::path output(request.job.output_path);
  switch (finalize_unless_cancelled(path_, output, cancel, &error)) {
    case FinalizeOutcome::Cancelled:
      return ExportRunResult::cancelled();
    case FinalizeOutcome::Failed:
      return ExportRunResult::error(ExportErrorCode::FfmpegFailed, error);
    case FinalizeOutcome::InPlace:
      owned_ = false;
      break;
  }
  return ExportRunResult::ok(request.job.output_path, probe_output_duration_ms(output));
}

}  // namespace tessavolta
