#pragma once
// The export paths a test runs the same timeline on, one table for every
// test that compares or checks them all.

#include <functional>
#include <ostream>

#include "export/request/request.h"
#include "export/result.h"
#include "export/session.h"

namespace tessavolta::testing {

struct ExportPath {
  const char* name;
  std::function<ExportRunResult(const RunExportRequest&, const ExportSessionClaim&)> encode;

  // The export on this path with a session of its own, claimed for the run
  // as an export of the app claims the app's.
  ExportRunResult run(const RunExportRequest& request) const;
};

// The one ffmpeg run of the whole job.
extern const ExportPath kSinglePassPath;
// The pieces encoded side by side, the default for video jobs.
extern const ExportPath kPiecesPath;
// The lossless segments, stitched in one pass.
extern const ExportPath kLosslessPath;
// The same with two stitch passes whose batches meet right after a clip
// shorter than its two blends.
extern const ExportPath kLosslessTwoPassesPath;
// Segments of the finished file's codec.
extern const ExportPath kH264SegmentsPath;

void PrintTo(const ExportPath& path, std::ostream* os);

}  // namespace tessavolta::testing
