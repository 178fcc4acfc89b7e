// Runs one export of a request file and prints how long it took:
//
//   export-bench default|single|segmented|pictures|readback REQUEST.json
//
// "default" is what run_export does (the path chosen by the number of
// segments), "single" forces one encoder run, "segmented" forces segments
// and stitching. "pictures" runs only the decode of the job's pictures that
// precedes an export, "readback" only the read-back of the finished file at
// the request's output path. Prints one JSON line: mode, seconds, frames per
// second of the timeline, and the result.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "export/export.h"
#include "export/finished_file_check.h"
#include "export/output_guard.h"
#include "export/paths/segmented/segment_export.h"
#include "export/request/visual_input_check.h"
#include "export/result.h"
#include "export/tool/tool_run.h"

int main(int argc, char** argv) {
  using namespace tessavolta;
  if (argc != 3) {
    std::cerr << "usage: export-bench default|single|segmented|pictures|readback REQUEST.json\n";
    return 2;
  }
  const std::string mode = argv[1];
  std::ifstream in(argv[2]);
  std::stringstream text;
  text << in.rdbuf();
  RequestDecode decoded = decode_run_export_request_text(text.str());
  if (auto* error = std::get_if<RequestDecodeError>(&decoded)) {
    std::cerr << error->message << "\n";
    return 2;
  }
  const RunExportRequest request = std::get<RunExportRequest>(std::move(decoded));
  ExportSession session;
  auto claim = session.claim();
  const auto started = std::chrono::steady_clock::now();
  ExportRunResult result;
  if (mode == "single") {
    result = run_single_pass_export(nullptr, request, *claim);
  } else if (mode == "pictures") {
    result =
        check_visual_inputs(request, claim->cancel_flag()).value_or(ExportRunResult::ok(request.job.output_path, 0));
  } else if (mode == "readback") {
    const auto problem = finished_file_error(request.job.output_path, finished_file_expectation(request));
    result = problem ? ExportRunResult::error(ExportErrorCode::FfmpegFailed, *problem)
                     : ExportRunResult::ok(request.job.output_path, 0);
  } else if (mode == "segmented") {
    result = run_segmented_export(nullptr, request, *claim);
  } else {
    result = run_export_inner(nullptr, request, *claim);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double fps_in = request.job.fps.value_or(request.job.ir.canvas.fps);
  const double frames = static_cast<double>(request.job.ir.total_duration_ms) / 1000.0 * fps_in;
  nlohmann::ordered_json line = {
      {"mode", mode}, {"seconds", seconds}, {"fps", frames / seconds}, {"result", export_run_result_json(result)}};
  std::cout << line.dump() << std::endl;
  return result.is_ok() ? 0 : 1;
}
