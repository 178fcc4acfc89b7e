/*
 * Carries out the commands that probe media files and make preview frames, sounds and thumbnails.
 * The single probe, the inspector check and the preview frame run as inline commands moved onto a
 * pool thread, so a failure rejects the call. The batch probe, preview audio and thumbnails are
 * tasks: bad arguments reject the call, while failed work is answered by a fallback reply. Paths
 * are put to the host's check after the arguments are decoded, and a refusal comes back as an
 * error result for that path.
 */
#include "commands/media_commands.h"

#include "commands/blocking_pool.h"
#include "commands/command_args.h"
#include "commands/command_runner.h"
#include "commands/path_check.h"
#include "media/preview_audio.h"
#include "media/photo_thumbnail.h"
#include "media/preview_frame.h"
#include "probe/batch_probe.h"
#include "probe/ffprobe.h"

#include <cmath>
#include <memory>

namespace tessavolta {
namespace {

// A command whose answer needs a media tool runs on the blocking pool, never
// on the thread that delivered it: that thread serves the system commands
// too (opening, saving, `fs:exists`), and a tool stuck on a file must not
// hold them up.
void run_off_delivery(CommandCall call, void (*body)(CommandCall&)) {
  // The job is a std::function and may be copied, while `body` needs one call it can change; the
  // shared pointer serves both.
  auto shared = std::make_shared<CommandCall>(std::move(call));
  post_blocking([shared, body] {
    try {
      body(*shared);
    } catch (const std::exception& e) {
      shared->reject(shared->name + " failed: " + e.what());
    }
  });
}

// Expects to be on a pool thread already: run_inline works on whatever thread calls it and returns
// only once the call is answered.
void probe_media_now(CommandCall& call) {
  run_inline(call, [&] {
    const std::string path = require_string_arg(call, "path");
    const std::string kind = require_string_arg(call, "kind");
    // Both arguments are read before this check, so a missing `kind` rejects the call even when
    // the path would be refused.
    if (auto refusal = path_refusal(call.check_path, path, PathUse::Read)) {
      return to_json(ProbeResult::error(ProbeErrorCode::NotAllowed, *refusal));
    }
    return to_json(probe_media_file(path, kind));
  });
}

void probe_media(CommandServices& /*services*/, CommandCall call) {
  run_off_delivery(std::move(call), probe_media_now);
}

// Reads no arguments, so anything the caller passes along is ignored, and there is no path to
// check.
void verify_media_inspector_command(CommandServices& /*services*/, CommandCall call) {
  run_off_delivery(std::move(call),
                   [](CommandCall& c) { run_inline(c, [] { return to_json(verify_media_inspector()); }); });
}

void extract_preview_frame_now(CommandCall& call) {
  run_inline(call, [&] {
    const std::string path = require_string_arg(call, "path");
    // An absent or null `seekSec` is handed on as nothing, not as 0, which leaves the choice of
    // position to the extraction.
    const std::optional<double> seek_sec = optional_number_arg(call, "seekSec");
    // A refused path is reported as Unreadable here, where the single probe answers NotAllowed.
    if (auto refusal = path_refusal(call.check_path, path, PathUse::Read)) {
      return to_json(ExtractPreviewFrameResult::error(PreviewErrorCode::Unreadable, *refusal));
    }
    return to_json(extract_preview_frame_file(path, seek_sec));
  });
}

void extract_preview_frame(CommandServices& /*services*/, CommandCall call) {
  run_off_delivery(std::move(call), extract_preview_frame_now);
}

void probe_media_batch(CommandServices& /*services*/, CommandCall call) {
  start_task(std::move(call), TaskCommand{
                                  .decode = [](const CommandCall& call) -> std::function<nlohmann::json()> {
                                    // Both arguments are decoded before any probing, so a bad
                                    // channel rejects the call without a tool having run. Path
                                    // refusals are left to the batch, which handles them for each
                                    // item.
                                    auto items = require_probe_items_arg(call, "items");
                                    auto channel = require_channel_arg(call, "onProgress");
                                    return [items = std::move(items), channel = std::move(channel),
                                            check = call.check_path] {
                                      nlohmann::json reply = nlohmann::json::array();
                                      // The results go into the array in the order the batch
                                      // returns them. They are the final answer; the progress
                                      // messages sent on the channel meanwhile are extra.
                                      for (const ProbeResult& r : probe_media_batch_blocking(items, *channel, check))
                                        reply.push_back(to_json(r));
                                      return reply;
                                    };
                                  },
                                  .fallback = [](const std::string&) { return nlohmann::json::array(); },
                              });
}

// "startSec", "durationSec", "sampleRate": any of them asks for one window
// of the sound instead of all of it (from 0, of the longest length, at the
// usual rate, for those not given); a window out of bounds is refused.
std::optional<PreviewAudioWindow> optional_audio_window(const CommandCall& call) {
  // Giving only `startSec` 30 asks for a window from 30 seconds on, of the longest length and at
  // the default rate. With all three absent or null there is no window, which is not the same as a
  // window made of defaults.
  const std::optional<double> start = optional_number_arg(call, "startSec");
  const std::optional<double> duration = optional_number_arg(call, "durationSec");
  const std::optional<double> rate = optional_number_arg(call, "sampleRate");
  if (!start && !duration && !rate) return std::nullopt;
  // A rate that is not a whole number in range becomes one that fails the
  // bounds check below.
  const bool whole_rate =
      rate && *rate == std::floor(*rate) && *rate >= kMinPreviewAudioRate && *rate <= kMaxPreviewAudioRate;
  // The rate is cast to int only after the range test, since casting a double that does not fit an
  // int is undefined. A rate of 44100.5 is not whole, so `sample_rate` becomes 0 and the bounds
  // check can name it as the fault.
  const PreviewAudioWindow window{
      .start_sec = start.value_or(0.0),
      .duration_sec = duration.value_or(kMaxPreviewAudioWindowSec),
      .sample_rate = !rate        ? kDefaultPreviewAudioRate
                     : whole_rate ? static_cast<int>(*rate)
                                  : 0,
  };
  if (auto fault = preview_audio_window_fault(window)) {
    using Field = PreviewAudioWindowFault::Field;
    // Leads from the faulty field back to the argument the caller wrote; whatever is neither start
    // nor duration is blamed on the rate.
    const char* key = fault->field == Field::Start      ? "startSec"
                      : fault->field == Field::Duration ? "durationSec"
                                                        : "sampleRate";
    throw_invalid_arg(call, key, fault->text);
  }
  return window;
}

void extract_preview_audio(CommandServices& /*services*/, CommandCall call) {
  start_task(std::move(call),
             TaskCommand{
                 .decode = [](const CommandCall& call) -> std::function<nlohmann::json()> {
                   // The window is checked while decoding, so one out of bounds rejects the call,
                   // whereas a refused path is found by the work and gives a normal reply with an
                   // error result.
                   return [path = require_string_arg(call, "path"), window = optional_audio_window(call),
                           check = call.check_path] {
                     if (auto refusal = path_refusal(check, path, PathUse::Read)) {
                       return to_json(ExtractPreviewAudioResult::error(PreviewErrorCode::Unreadable, *refusal));
                     }
                     return to_json(extract_preview_audio_file(path, window));
                   };
                 },
                 .fallback =
                     [](const std::string& failure) {
                       // Keeps the failure text in the reply, unlike the list commands, whose
                       // fallback is just an empty array.
                       return to_json(ExtractPreviewAudioResult::error(
                           PreviewErrorCode::FfmpegFailed, "Preview audio extract task failed: " + failure));
                     },
                 .lane = BlockingLane::Sound,
             });
}

// {"items": [{"path", "width"?, "height"?}], "maxLongEdgePx"}.
std::vector<PhotoThumbnailItem> require_thumbnail_items(const CommandCall& call) {
  // One malformed item rejects the whole call, so no thumbnail is made for the items before it
  // either.
  const nlohmann::json& v = require_arg(call, "items");
  if (!v.is_array()) throw_invalid_arg(call, "items", "expected a list of items");
  std::vector<PhotoThumbnailItem> items;
  items.reserve(v.size());
  const auto size_of = [&](const nlohmann::json& item, const char* key, std::size_t i) -> std::optional<int> {
    const auto it = item.find(key);
    // An absent or null size is fine, but a size of another type, such as a string, is a fault of
    // the caller and rejects the call.
    if (it == item.end() || it->is_null()) return std::nullopt;
    if (!it->is_number())
      throw_invalid_arg(call, "items", "item " + std::to_string(i) + ": `" + key + "` is not a number");
    // The range test comes before the cast so that the value is sure to fit an int. A width of
    // 1920.7 becomes 1920, while 0 and 2000000 both count as not given.
    const double d = it->get<double>();
    // A size only picks the reduced decode: one out of range is no size.
    if (!(d >= 1 && d <= 1e6)) return std::nullopt;
    return static_cast<int>(d);
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    const nlohmann::json& item = v[i];
    // The order of the tests matters: `contains` must come before `at`, which throws a JSON error
    // of its own when the key is missing.
    if (!item.is_object() || !item.contains("path") || !item.at("path").is_string()) {
      throw_invalid_arg(call, "items", "item " + std::to_string(i) + ": expected an object with a string `path`");
    }
    items.push_back({item.at("path").get<std::string>(), size_of(item, "width", i), size_of(item, "height", i)});
  }
  return items;
}

// Unlike an item's width or height, an edge out of range is refused, because it decides the size
// of the output. The limits are tested before the fraction is dropped, so 320.9 passes as 320 if
// the limits allow it.
int require_long_edge(const CommandCall& call) {
  const std::optional<double> edge = optional_number_arg(call, "maxLongEdgePx");
  if (!edge) throw_invalid_arg(call, "maxLongEdgePx", "missing or null, expected a number");
  // Written as a negated "within range", so a value that compares false with everything, such as
  // NaN, is refused too.
  if (!(*edge >= kMinThumbnailEdgePx && *edge <= kMaxThumbnailEdgePx)) {
    throw_invalid_arg(call, "maxLongEdgePx",
                      "expected " + std::to_string(kMinThumbnailEdgePx) + " to " + std::to_string(kMaxThumbnailEdgePx));
  }
  return static_cast<int>(*edge);
}

void extract_photo_thumbnails_command(CommandServices& /*services*/, CommandCall call) {
  start_task(std::move(call), TaskCommand{
                                  .decode = [](const CommandCall& call) -> std::function<nlohmann::json()> {
                                    // Decoding the items and the edge in the captures makes their
                                    // faults reject the call before the work exists.
                                    return [items = require_thumbnail_items(call), edge = require_long_edge(call),
                                            check = call.check_path] {
                                      // Refused paths are answered here and never reach ffmpeg.
                                      std::vector<std::optional<PreviewFileResult>> answers(items.size());
                                      // `allowed` and `where` grow together: `where[k]` is the
                                      // place in `items` of `allowed[k]`. If the second of three
                                      // items is refused, `allowed` holds items 0 and 2 and
                                      // `where` is {0, 2}, so `made[1]` belongs in `answers[2]`.
                                      std::vector<PhotoThumbnailItem> allowed;
                                      std::vector<std::size_t> where;
                                      for (std::size_t i = 0; i < items.size(); ++i) {
                                        if (auto refusal = path_refusal(check, items[i].path, PathUse::Read)) {
                                          answers[i] = PreviewFileResult::error(PreviewErrorCode::Unreadable, *refusal);
                                        } else {
                                          allowed.push_back(items[i]);
                                          where.push_back(i);
                                        }
                                      }
                                      // The merge below relies on one result per allowed item, in
                                      // the same order; a change to the extraction must keep that.
                                      auto made = extract_photo_thumbnails(allowed, edge);
                                      for (std::size_t k = 0; k < made.size(); ++k)
                                        answers[where[k]] = std::move(made[k]);
                                      nlohmann::json reply = nlohmann::json::array();
                                      // By now each slot has to hold a refusal or a made result,
                                      // because the optional is dereferenced without a test. The
                                      // reply then has one entry per item, in the caller's order.
                                      for (const auto& a : answers) reply.push_back(to_json(*a));
                                      return reply;
                                    };
                                  },
                                  .fallback = [](const std::string&) { return nlohmann::json::array(); },
                              });
}

// The names must match what the page sends letter for letter. A new command needs a row here to be
// reachable.
constexpr CommandRow kMediaRows[] = {
    {"probe_media", probe_media},
    {"probe_media_batch", probe_media_batch},
    {"verify_media_inspector", verify_media_inspector_command},
    {"extract_preview_frame", extract_preview_frame},
    {"extract_preview_audio", extract_preview_audio},
    {"extract_photo_thumbnails", extract_photo_thumbnails_command},
};

}  // namespace

// The table has static storage, so the span stays valid for the life of the process.
std::span<const CommandRow> media_command_rows() { return kMediaRows; }

std::vector<ProbeResult> probe_media_batch_blocking(const std::vector<ProbeMediaItem>& items, ProgressChannel& channel,
                                                    const PathCheck& check) {
  // The tool is checked once before the batch. If that fails, the list holds a single error
  // however many items were asked for, so a caller must not assume one result per item.
  ProbeResult inspector = verify_media_inspector();
  if (!inspector.is_ok()) return {std::move(inspector)};
  BatchProbeHooks hooks;
  // The hooks hold references to `check`, `channel` and `items`, so they may be used only while
  // this call is running.
  hooks.refusal = [&check](const std::string& path) { return path_refusal(check, path, PathUse::Read); };
  hooks.in_order = [&](std::size_t i, const ProbeResult& result) {
    try {
      // `i` is the item's place in the request and is sent with the total and the path, so the
      // page can match a message to its item without counting messages.
      channel.send(to_json(ProbeProgressPayload{i, items.size(), items[i].path, result}));
    } catch (...) {
      // The page may have gone; the batch goes on regardless.
    }
  };
  return probe_batch(items, hooks);
}

}  // namespace tessavolta
