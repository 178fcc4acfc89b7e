#pragma once
// The entry of the export engine: checks a request, claims the export
// session it is given, chooses the path that encodes the job and answers with an
// ExportRunResult. Nothing below the entry point includes it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "export/paths/single_pass.h"
#include "export/progress.h"
#include "export/request/request.h"
#include "export/result.h"
#include "export/session.h"
#include "export/tool/watched_run.h"
#include "progress/progress_channel.h"

namespace tessavolta {

// Runs one export to its answer, in `session`: "An export is already
// running." while another export holds it. Progress goes to `channel`
// (send failures are ignored).
ExportRunResult run_export_blocking(ExportSession& session, RunExportRequest request,
                                    std::shared_ptr<ProgressChannel> channel);

// The run proper, once the session is claimed: chooses the path and encodes.
ExportRunResult run_export_inner(const ExportProgressCallback& progress, const RunExportRequest& request,
                                 const ExportSessionClaim& claim);

}  // namespace tessavolta
