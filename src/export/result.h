#pragma once
// The answer of an export: the finished file, or an error code with its
// message in the user's words and, apart, the details a bug report needs
// (the run's label, the tool's own lines); and the reply object that
// carries it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace tessavolta {

enum class ExportErrorCode { InvalidInput, UnsupportedJob, AssetNotFound, FfmpegFailed, Cancelled, AlreadyRunning };

std::string_view export_error_code_text(ExportErrorCode code);

struct ExportRunOk {
  std::string output_path;
  std::uint64_t duration_ms = 0;
};

struct ExportError {
  ExportErrorCode code = ExportErrorCode::InvalidInput;
  std::string message;
  std::string details;  // empty when there is nothing beyond the message
};

struct ExportRunResult {
  std::variant<ExportRunOk, ExportError> value;

  static ExportRunResult ok(std::string output_path, std::uint64_t duration_ms) {
    return {ExportRunOk{std::move(output_path), duration_ms}};
  }
  static ExportRunResult error(ExportErrorCode code, std::string message, std::string details = {}) {
    return {ExportError{code, std::move(message), std::move(details)}};
  }
  // The answer of an export stopped by a cancel, whichever step saw it.
  static ExportRunResult cancelled() { return error(ExportErrorCode::Cancelled, "Export cancelled."); }
  bool is_ok() const { return std::holds_alternative<ExportRunOk>(value); }
  const ExportRunOk& success() const { return std::get<ExportRunOk>(value); }
  const ExportError& failure() const { return std::get<ExportError>(value); }
};

// {"status": "ok", "data": {"outputPath", "durationMs"}} or
// {"status": "error", "data": {"code", "message", "details"?}}, keys in that
// order; "details" only when there are any.
nlohmann::ordered_json export_run_result_json(const ExportRunResult& result);

}  // namespace tessavolta
