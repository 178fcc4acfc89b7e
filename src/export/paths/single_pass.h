#pragma once
// The path of every audio job and of the video jobs the other paths leave:
// one ffmpeg run for the whole job, whatever its number of clips, into the
// partial file that then moves into place.

#include "export/progress.h"
#include "export/request/request.h"
#include "export/result.h"
#include "export/session.h"

namespace tessavolta {

ExportRunResult run_single_pass_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                       const ExportSessionClaim& claim);

}  // namespace tessavolta
