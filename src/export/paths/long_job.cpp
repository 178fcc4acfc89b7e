/*
 * Runs a long job through its fixed order of start, encode pool, join and finalize, while the path
 * supplies the encodes and the join. Up to the join, a variant carries either what the next step
 * needs or the answer that ends the job. One tail is shared by the pool and the steps after it, so
 * late read-backs can still decide the answer.
 */
#include "export/paths/long_job.h"

#include <utility>

namespace tessavolta {

ExportRunResult run_long_job(const LongJobPath& path, const ExportProgressCallback& progress,
                             const RunExportRequest& request, const ExportSessionClaim& claim) {
  const auto& job = request.job;
  const CancelFlag& cancel = claim.cancel_flag();
  auto started = start_long_job(request, path, claim);
  if (auto* answer = std::get_if<ExportRunResult>(&started)) return *answer;
  // Owns the job folder until this function returns. Locals declared later, the tail among them,
  // are destroyed before the folder is removed.
  LongJobStart start = std::get<LongJobStart>(std::move(started));
  const std::uint64_t total = job.ir.total_duration_ms;

  LongJobEncodes encodes = path.encodes(start);
  send_encode_start(progress, encodes.count, total);
  // The last pieces are read back while the join and the mux copy them.
  ReadBackTail tail;
  const ParallelEncode pool{start.ffmpeg, export_context_label(job.kind, job.ir.video_segments.size(), 0),
                            total,        progress,
                            cancel,       encodes.max_workers,
                            &tail};
  auto phase = encode_in_parallel(pool, encodes.tasks);
  if (auto* answer = std::get_if<ExportRunResult>(&phase)) return *answer;

  auto joined = path.join(start, std::get<std::vector<std::filesystem::path>>(std::move(phase)));
  if (auto* answer = std::get_if<ExportRunResult>(&joined)) {
    // A damaged piece is why the join failed, if one is.
    if (auto damaged = tail.wait(); damaged && !cancel_requested(cancel)) return step_failure_result(*damaged);
    return *answer;
  }
  const JoinedVideo& video = std::get<JoinedVideo>(joined);

  ExportRunResult result = finalize_long_job(start.ffmpeg, video, request, start.partial, progress, claim, tail);
  // Only a failure turns into the cancel: a file already moved into place stays a success, even if
  // the cancel arrives late.
  if (!result.is_ok() && cancel_requested(cancel)) return ExportRunResult::cancelled();
  return result;
}

ExportRunResult join_failure(const StepOutcome& outcome, const CancelFlag& cancel) {
  if (cancel_requested(cancel)) return ExportRunResult::cancelled();
  return step_failure_result(outcome);
}

}  // namespace tessavolta
