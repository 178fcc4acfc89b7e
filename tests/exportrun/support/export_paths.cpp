/*
 * Wraps each way of exporting as a name and a function, so that a test can run one request through
 * several of them. Running a path claims a fresh session and passes the claim to the wrapped
 * export; the segment paths also set their codec and fan-in through the environment for the length
 * of that call.
 */
#include "support/export_paths.h"

#include <optional>
#include <string>

#include "export/paths/pieces/piece_export.h"
#include "export/paths/segmented/segment_export.h"
#include "export/paths/single_pass.h"
#include "support/environment.h"

namespace tessavolta::testing {
namespace {

ExportPath segments_path(const char* name, const char* codec, std::optional<std::string> stitch_max_inputs) {
  return {name, [codec, stitch_max_inputs](const RunExportRequest& r, const ExportSessionClaim& claim) {
            // The environment belongs to the whole process, so segment paths with different
            // settings must not run at the same time.
            const ScopedEnv segment_codec("SLIDESHOW_SEGMENT_CODEC", codec);
            const ScopedEnv fan_in("SLIDESHOW_STITCH_MAX_INPUTS", stitch_max_inputs);
            return run_segmented_export(nullptr, r, claim);
          }};
}

}  // namespace

ExportRunResult ExportPath::run(const RunExportRequest& request) const {
  ExportSession session;
  // The session is new, so the claim can't be refused; declared after the session, it is also
  // released before it.
  const auto claim = session.claim();
  return encode(request, *claim);
}

const ExportPath kSinglePassPath{"single_pass", [](const RunExportRequest& r, const ExportSessionClaim& claim) {
                                   return run_single_pass_export(nullptr, r, claim);
                                 }};
const ExportPath kPiecesPath{"pieces", [](const RunExportRequest& r, const ExportSessionClaim& claim) {
                               return run_piece_export(nullptr, r, claim);
                             }};
const ExportPath kLosslessPath = segments_path("lossless", "ffv1", std::nullopt);
const ExportPath kLosslessTwoPassesPath = segments_path("lossless_two_passes", "ffv1", "3");
const ExportPath kH264SegmentsPath = segments_path("h264_segments", "h264", std::nullopt);

void PrintTo(const ExportPath& path, std::ostream* os) { *os << path.name; }

}  // namespace tessavolta::testing
