#pragma once
// The ways of encoding a timeline, as the tests that hold every path to one
// rule run them: the single pass, the pieces encoded side by side, and the
// lossless segments with their stitch.

#include <cstdlib>
#include <functional>
#include <ostream>

#include "export/paths/pieces/piece_export.h"
#include "export/paths/segmented/segment_export.h"
#include "export/paths/single_pass.h"
#include "export/result.h"

namespace tessavolta::testing {

struct Path {
  const char* name;
  std::function<ExportRunResult(const RunExportRequest&, const CancelFlag&)> run;
};

// The segmented path with lossless segment files, its stitch in one pass.
inline ExportRunResult run_lossless(const RunExportRequest& r, const CancelFlag& cancel) {
  ::setenv("SLIDESHOW_SEGMENT_CODEC", "ffv1", 1);
  ExportRunResult result = run_segmented_export(nullptr, r, cancel);
  ::unsetenv("SLIDESHOW_SEGMENT_CODEC");
  return result;
}

inline const Path kPaths[] = {
    {"single_pass",
     [](const RunExportRequest& r, const CancelFlag& c) { return run_single_pass_export(nullptr, r, c); }},
    {"pieces", [](const RunExportRequest& r, const CancelFlag& c) { return run_piece_export(nullptr, r, c); }},
    {"lossless", run_lossless},
};

inline void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

}  // namespace tessavolta::testing
