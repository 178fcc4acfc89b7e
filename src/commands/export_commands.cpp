/*
 * Connects the two export commands to the export session held in the services. run_export decodes
 * the request and the progress channel first, and a fault there rejects the call. The work that
 * follows asks the host about the paths and then exports, and its outcome, a refused path
 * included, is sent as a result in the reply. cancel_export reaches the same session from the
 * delivering thread.
 */
#include "commands/export_commands.h"

#include "commands/command_args.h"
#include "commands/command_runner.h"
#include "commands/path_check.h"
#include "export/export.h"
#include "export/result.h"
#include "export/tool/tool_failure.h"

namespace tessavolta {
namespace {

// Going through text yields a plain nlohmann::json whatever JSON type the result writer uses, at
// the cost of its key order.
nlohmann::json reply_json(const ExportRunResult& result) {
  return nlohmann::json::parse(export_run_result_json(result).dump());
}

// The first path of the request that the host refuses: the output, then the
// media files in the request's order.
std::optional<std::string> request_path_refusal(const PathCheck& check, const RunExportRequest& request) {
  // The output is the one path checked for writing; a host may allow reading a file and still
  // refuse to replace it.
  if (auto refusal = path_refusal(check, request.job.output_path, PathUse::Write)) return refusal;
  for (const ExportAssetInput& asset : request.assets) {
    if (auto refusal = path_refusal(check, asset.path, PathUse::Read)) return refusal;
  }
  return std::nullopt;
}

void run_export(CommandServices& services, CommandCall call) {
  start_task(
      std::move(call),
      TaskCommand{
          .decode = [&session = services.export_session](const CommandCall& call) -> std::function<nlohmann::json()> {
            // Decoded on the pool thread; the request is kept by value because the work runs after
            // this function has returned.
            RequestDecode decoded = decode_run_export_request(require_arg(call, "request"));
            if (auto* error = std::get_if<RequestDecodeError>(&decoded)) {
              throw_invalid_arg(call, "request", error->message);
            }
            auto channel = require_channel_arg(call, "onProgress");
            // `session` is held by reference, so the services must outlive the job. The lambda is
            // mutable because it moves the request out, which also means it can run only once.
            return [&session, request = std::get<RunExportRequest>(std::move(decoded)), channel = std::move(channel),
                    check = call.check_path]() mutable {
              // Comes before the export starts, so a refused path stops the whole export and not
              // just the one asset.
              if (auto refusal = request_path_refusal(check, request)) {
                return reply_json(ExportRunResult::error(ExportErrorCode::InvalidInput, *refusal));
              }
              return reply_json(run_export_blocking(session, std::move(request), channel));
            };
          },
          .fallback =
              [](const std::string& failure) {
                FailureText text = internal_failure("Export task failed: " + failure);
                return reply_json(ExportRunResult::error(ExportErrorCode::FfmpegFailed, std::move(text.message),
                                                         std::move(text.details)));
              },
      });
}

void cancel_export(CommandServices& services, CommandCall call) {
  // Stays off the blocking pool: there it could wait for a free thread behind the very export it
  // is meant to stop.
  run_inline(call, [&services] { return reply_json(services.export_session.cancel()); });
}

constexpr CommandRow kExportRows[] = {
    {"run_export", run_export},
    {"cancel_export", cancel_export},
};

}  // namespace

std::span<const CommandRow> export_command_rows() { return kExportRows; }

}  // namespace tessavolta
