#pragma once
// The default path of a video job: the timeline cut into pieces (see
// piece_plan.h), every piece encoded with the finished file's encoder
// settings, several at once (piece_encoders.h), the mixed sound encoded beside
// them, the pieces joined by stream copy and the sound muxed in. No frame
// is encoded twice, and the temporary files are the finished file's size.

#include "export/output_guard.h"
#include "export/progress.h"
#include "export/request/request.h"
#include "export/result.h"
#include "export/session.h"
#include "export/tool/tool_run.h"

namespace tessavolta {

// Whether a video job goes this way: it has a cut to make.
bool piece_export_applies(const RunExportRequest& request);

ExportRunResult run_piece_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                 const ExportSessionClaim& claim);

}  // namespace tessavolta
