/*
 * Turns the answer of an export into its reply: an error code becomes a fixed snake_case string,
 * and the JSON keys keep the order in which they are added here.
 */
#include "export/result.h"

namespace tessavolta {

std::string_view export_error_code_text(ExportErrorCode code) {
  switch (code) {
    case ExportErrorCode::InvalidInput:
      return "invalid_input";
    case ExportErrorCode::UnsupportedJob:
      return "unsupported_job";
    case ExportErrorCode::AssetNotFound:
      return "asset_not_found";
    case ExportErrorCode::FfmpegFailed:
      return "ffmpeg_failed";
    case ExportErrorCode::Cancelled:
      return "cancelled";
    case ExportErrorCode::AlreadyRunning:
      return "already_running";
  }
  // Each enumerator returns above, so only a value outside the enum gets here.
  return "invalid_input";
}

nlohmann::ordered_json export_run_result_json(const ExportRunResult& result) {
  nlohmann::ordered_json out;
  nlohmann::ordered_json data;
  // Chosen before the value is read, since success() and failure() throw when the variant holds
  // the other alternative.
  if (result.is_ok()) {
    out["status"] = "ok";
    data["outputPath"] = result.success().output_path;
    data["durationMs"] = result.success().duration_ms;
  } else {
    out["status"] = "error";
    data["code"] = std::string(export_error_code_text(result.failure().code));
    data["message"] = result.failure().message;
    if (!result.failure().details.empty()) data["details"] = result.failure().details;
  }
  out["data"] = std::move(data);
  return out;
}

}  // namespace tessavolta
