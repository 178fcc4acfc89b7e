#include "export/output_guard.h"

#include "export/finished_file_check.h"

namespace tessavolta {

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
