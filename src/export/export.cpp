/*
 * Takes an export request from its first checks to the path that encodes it. Checks of the request
 * and its files come first, then the session's claim, then the cleanup and the visual input check
 * that run under that claim. The first failure is returned as the result, and nothing after it
 * runs. A request that passes goes to segmented, piece or single-pass export, with progress sent
 * through the caller's channel.
 */
#include "export/export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "export/finished_file_check.h"
#include "export/graph/decimal_text.h"
#include "export/graph/filtergraph.h"
#include "export/output_checks.h"
#include "export/output_guard.h"
#include "export/paths/pieces/piece_export.h"
#include "export/paths/segmented/segment_export.h"
#include "export/paths/stale_leftovers.h"
#include "export/progress.h"
#include "export/request/visual_input_check.h"
#include "export/result.h"
#include "export/tool/encode.h"
#include "export/tool/tool_run.h"
#include "media/media_binary.h"
#include "probe/ffprobe.h"
#include "probe/media_file.h"
#include "process/utf8.h"

namespace tessavolta {

namespace {

// With SLIDESHOW_SEGMENT_CODEC set, jobs with at least this many visual
// clips are encoded in segment files and stitched.
constexpr std::size_t kSegmentedExportThreshold = 30;

// Blank text gives an empty string: the first loop stops at the end, and the second then has
// nothing to cut.
std::string trim_white_space(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  std::size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace

ExportRunResult run_export_inner(const ExportProgressCallback& progress, const RunExportRequest& request,
                                 const ExportSessionClaim& claim) {
  const auto& job = request.job;
  const bool video = job.kind == "muxed" || job.kind == "video_only";
  // SLIDESHOW_SEGMENT_CODEC chooses the segment files' codec, and with it
  // the path that encodes every clip into a segment file and stitches them.
  if (read_env_text(kSegmentCodecVariable)) {
    // With the variable set, piece export is not considered: a video job of 30 clips is segmented,
    // one of 29 takes the single pass, as does a job of another kind.
    if (video && job.ir.video_segments.size() >= kSegmentedExportThreshold) {
      return run_segmented_export(progress, request, claim);
    }
    return run_single_pass_export(progress, request, claim);
  }
  if (video && piece_export_applies(request)) return run_piece_export(progress, request, claim);
  return run_single_pass_export(progress, request, claim);
}

ExportRunResult run_export_blocking(ExportSession& session, RunExportRequest request,
                                    std::shared_ptr<ProgressChannel> channel) {
  // Only this test uses the trimmed text; the later checks and the export get the path as it was
  // given.
  if (trim_white_space(request.job.output_path).empty()) {
    return ExportRunResult::error(ExportErrorCode::InvalidInput, "Export output path is required.");
  }
  if (auto error = output_path_form_error(request.job.output_path)) {
    return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
  }
  for (const auto& asset : request.assets) {
    struct stat meta;
    // No file name holds a NUL: the system would look up the name before it.
    const bool nul = asset.path.find('\0') != std::string::npos;
    // A path with a NUL skips the lookup and is reported as not found. Refusals other than a
    // missing file or a link loop do not stop the export in this loop.
    const auto refusal = nul ? std::nullopt : media_file_refusal(asset.path, meta);
    if (nul || (refusal && refusal->problem == MediaFileProblem::Missing)) {
      return ExportRunResult::error(ExportErrorCode::AssetNotFound,
                                    "Media file not found for export: " + lossy_utf8(asset.path));
    }
    if (refusal && refusal->problem == MediaFileProblem::LinkLoop) {
      return ExportRunResult::error(ExportErrorCode::AssetNotFound, lossy_utf8(refusal->message));
    }
  }
  if (auto error = request_timing_error(request)) return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
  if (auto error = request_frame_rate_error(request)) {
    return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
  }
  if (auto error = output_replaces_input_error(request)) {
    return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
  }
  // Claimed after the checks above, so a request they refuse does not take the session. The claim
  // stays in this frame until the export returns, since the run uses it by reference.
  auto claim = session.claim();
  if (!claim) return ExportRunResult::error(ExportErrorCode::AlreadyRunning, "An export is already running.");
  // Runs only with the claim held: a request turned away because another export is running never
  // reaches this cleanup.
  remove_stale_export_leftovers();
  if (auto answer = check_visual_inputs(request, claim->cancel_flag())) return *answer;

  // The lambda holds its own share of the channel, which keeps it alive while progress is
  // reported. Without a channel, reports are dropped, and an exception from building or sending
  // one is swallowed so that it cannot end the export.
  ExportProgressCallback progress = [channel](const ExportProgressPayload& payload) {
    if (!channel) return;
    try {
      channel->send(export_progress_json(payload));
    } catch (...) {
    }
  };
  return run_export_inner(progress, request, *claim);
}

}  // namespace tessavolta
