// Runs one export of a request file and prints how long it took:
//
//   export-bench default|single|segmented|pictures|readback|thumbnails|with-thumbnails REQUEST.json
//
// "default" is what run_export does (the path chosen by the number of
// segments), "single" forces one encoder run, "segmented" forces segments
// and stitching. "pictures" runs only the decode of the job's pictures that
// precedes an export, "readback" only the read-back of the finished file at
// the request's output path. "thumbnails" makes the thumbnails of the job's
// pictures, as two calls in flight at once (long edges 320 and 640), and
// "with-thumbnails" does so beside the default export, in one process as
// the app does. Prints one JSON line: mode, seconds, frames per second of
// the timeline, and the result.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "export/export.h"
#include "export/finished_file_check.h"
#include "export/output_guard.h"
#include "export/paths/segmented/segment_export.h"
#include "export/request/visual_input_check.h"
#include "export/result.h"
#include "export/tool/tool_run.h"
#include "media/photo_thumbnail.h"

int main(int argc, char** argv) try {
  using namespace tessavolta;
  if (argc != 3) {
    std::cerr << "usage: export-bench default|single|segmented|pictures|readback|thumbnails|with-thumbnails "
                 "REQUEST.json\n";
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
  std::vector<PhotoThumbnailItem> photos;
  for (const ExportAssetInput& asset : request.assets) {
    if (asset.kind != "image") continue;
    const auto side = [](std::optional<std::uint32_t> v) {
      return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
    };
    photos.push_back({asset.path, side(asset.width), side(asset.height)});
  }
  std::atomic<std::size_t> thumbnails_failed{0};
  std::vector<std::thread> thumbnail_calls;
  if (mode == "thumbnails" || mode == "with-thumbnails") {
    for (const int edge : {320, 640}) {
      thumbnail_calls.emplace_back([&, edge] {
        for (const auto& made : extract_photo_thumbnails(photos, edge)) {
          if (!made.is_ok()) {
            std::cerr << made.error().message << "\n";
            ++thumbnails_failed;
          }
        }
      });
    }
  }
  if (mode == "thumbnails") {
    for (auto& call : thumbnail_calls) call.join();
    thumbnail_calls.clear();
    result = thumbnails_failed == 0 ? ExportRunResult::ok(request.job.output_path, 0)
                                    : ExportRunResult::error(ExportErrorCode::FfmpegFailed, "thumbnails failed");
  } else if (mode == "single") {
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
  for (auto& call : thumbnail_calls) call.join();
  if (thumbnails_failed > 0 && result.is_ok()) {
    result = ExportRunResult::error(ExportErrorCode::FfmpegFailed, "thumbnails failed");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double fps_in = request.job.fps.value_or(request.job.ir.canvas.fps);
  const double frames = static_cast<double>(request.job.ir.total_duration_ms) / 1000.0 * fps_in;
  nlohmann::ordered_json line = {
      {"mode", mode}, {"seconds", seconds}, {"fps", frames / seconds}, {"result", export_run_result_json(result)}};
  std::cout << line.dump() << std::endl;
  return result.is_ok() ? 0 : 1;
} catch (const std::exception& e) {
  std::cerr << e.what() << "\n";
  return 1;
}
