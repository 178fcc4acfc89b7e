#include "commands/media_commands.h"

#include "commands/command_args.h"
#include "commands/command_runner.h"
#include "commands/path_check.h"
#include "media/preview_audio.h"
#include "media/preview_frame.h"
#include "probe/ffprobe.h"

namespace tessavolta {
namespace {

void probe_media(CommandCall call) {
  run_inline(call, [&] {
    const std::string path = require_string_arg(call, "path");
    const std::string kind = require_string_arg(call, "kind");
    if (auto refusal = path_refusal(call.check_path, path, PathUse::Read)) {
      return to_json(ProbeResult::error(ProbeErrorCode::Unreadable, *refusal));
    }
    return to_json(probe_media_file(path, kind));
  });
}

void verify_media_inspector_command(CommandCall call) {
  run_inline(call, [] { return to_json(verify_media_inspector()); });
}

void extract_preview_frame(CommandCall call) {
  run_inline(call, [&] {
    const std::string path = require_string_arg(call, "path");
    const std::optional<double> seek_sec = optional_number_arg(call, "seekSec");
    if (auto refusal = path_refusal(call.check_path, path, PathUse::Read)) {
      return to_json(ExtractPreviewFrameResult::error(PreviewErrorCode::Unreadable, *refusal));
    }
    return to_json(extract_preview_frame_file(path, seek_sec));
  });
}

void probe_media_batch(CommandCall call) {
  start_task(std::move(call), TaskCommand{
                                  .decode = [](const CommandCall& call) -> std::function<nlohmann::json()> {
                                    auto items = require_probe_items_arg(call, "items");
                                    auto channel = require_channel_arg(call, "onProgress");
                                    return [items = std::move(items), channel = std::move(channel),
                                            check = call.check_path] {
                                      nlohmann::json reply = nlohmann::json::array();
                                      for (const ProbeResult& r : probe_media_batch_blocking(items, *channel, check))
                                        reply.push_back(to_json(r));
                                      return reply;
                                    };
                                  },
                                  .fallback = [](const std::string&) { return nlohmann::json::array(); },
                              });
}

void extract_preview_audio(CommandCall call) {
  start_task(std::move(call),
             TaskCommand{
                 .decode = [](const CommandCall& call) -> std::function<nlohmann::json()> {
                   return [path = require_string_arg(call, "path"), check = call.check_path] {
                     if (auto refusal = path_refusal(check, path, PathUse::Read)) {
                       return to_json(ExtractPreviewAudioResult::error(PreviewErrorCode::Unreadable, *refusal));
                     }
                     return to_json(extract_preview_audio_file(path));
                   };
                 },
                 .fallback =
                     [](const std::string& failure) {
                       return to_json(ExtractPreviewAudioResult::error(
                           PreviewErrorCode::FfmpegFailed, "Preview audio extract task failed: " + failure));
                     },
             });
}

constexpr CommandRow kMediaRows[] = {
    {"probe_media", probe_media},
    {"probe_media_batch", probe_media_batch},
    {"verify_media_inspector", verify_media_inspector_command},
    {"extract_preview_frame", extract_preview_frame},
    {"extract_preview_audio", extract_preview_audio},
};

}  // namespace

std::span<const CommandRow> media_command_rows() { return kMediaRows; }

std::vector<ProbeResult> probe_media_batch_blocking(const std::vector<ProbeMediaItem>& items, ProgressChannel& channel,
                                                    const PathCheck& check) {
  ProbeResult inspector = verify_media_inspector();
  if (!inspector.is_ok()) return {std::move(inspector)};
  std::vector<ProbeResult> results;
  results.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto refusal = path_refusal(check, items[i].path, PathUse::Read);
    ProbeResult result = refusal ? ProbeResult::error(ProbeErrorCode::Unreadable, *refusal)
                                 : probe_media_file(items[i].path, items[i].kind);
    try {
      channel.send(to_json(ProbeProgressPayload{i, items.size(), items[i].path, result}));
    } catch (...) {
      // The page may have gone; the batch goes on regardless.
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace tessavolta
