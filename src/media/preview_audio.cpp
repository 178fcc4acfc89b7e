#include "media/preview_audio.h"

#include <unistd.h>

#include <cmath>

#include "media/media_binary.h"
#include "media/preview_audio_cache.h"
#include "media/preview_frame.h"
#include "media/preview_output.h"

namespace tessavolta {
namespace {

// A window takes well under a second to make; a whole soundtrack a few
// seconds per hour of sound.
constexpr TimeLimit kPreviewAudioWindowTimeLimit{std::chrono::seconds(60)};

std::string milliseconds_text(double seconds) { return std::to_string(std::llround(seconds * 1000)); }

}  // namespace

std::optional<PreviewAudioWindowFault> preview_audio_window_fault(const PreviewAudioWindow& window) {
  using Field = PreviewAudioWindowFault::Field;
  if (!std::isfinite(window.start_sec) || window.start_sec < 0) {
    return PreviewAudioWindowFault{Field::Start, "a window starts at 0 seconds or later"};
  }
  if (!std::isfinite(window.duration_sec) || window.duration_sec <= 0 ||
      window.duration_sec > kMaxPreviewAudioWindowSec) {
    return PreviewAudioWindowFault{Field::Duration, "a window lasts more than 0 and at most " +
                                                        std::to_string(static_cast<int>(kMaxPreviewAudioWindowSec)) +
                                                        " seconds"};
  }
  if (window.sample_rate < kMinPreviewAudioRate || window.sample_rate > kMaxPreviewAudioRate) {
    return PreviewAudioWindowFault{Field::Rate, "a window's sample rate is a whole number from " +
                                                    std::to_string(kMinPreviewAudioRate) + " to " +
                                                    std::to_string(kMaxPreviewAudioRate)};
  }
  return std::nullopt;
}

std::string preview_audio_file_name(std::string_view media_path) {
  return std::string(kPreviewAudioPrefix) + std::to_string(preview_path_hash(media_path)) + ".wav";
}

std::string preview_audio_file_name(std::string_view media_path, const PreviewAudioWindow& window) {
  return std::string(kPreviewAudioPrefix) + std::to_string(::getpid()) + "-" +
         std::to_string(preview_path_hash(media_path)) + "-" + milliseconds_text(window.start_sec) + "-" +
         milliseconds_text(window.duration_sec) + "-" + std::to_string(window.sample_rate) + ".wav";
}

ExtractPreviewAudioResult extract_preview_audio_file(const std::string& path,
                                                     const std::optional<PreviewAudioWindow>& window,
                                                     const std::atomic<bool>* stop) {
  if (window) {
    if (auto fault = preview_audio_window_fault(*window)) {
      return ExtractPreviewAudioResult::error(PreviewErrorCode::FfmpegFailed,
                                              "Preview audio of " + path + " not made: " + fault->text);
    }
  }
  const std::string file_name = window ? preview_audio_file_name(path, *window) : preview_audio_file_name(path);
  ExtractPreviewAudioResult result = run_preview_extraction(PreviewRun{
      .media_path = path,
      .file_name = file_name,
      .command =
          [&](const std::string& output) {
            FfmpegCommand command;
            std::vector<std::string> options = {"-vn"};
            if (window) {
              // The seek stands before the input, so ffmpeg seeks in the
              // file instead of decoding up to the window. Without the fast
              // seek an MP3 is read frame by frame up to the window (a second
              // and more, hours into a long one); with it a constant bit rate
              // file seeks by arithmetic and a variable one by its table of
              // contents, close enough for a preview.
              command.inputs = {"-fflags", "+fastseek",
                                "-ss",     seek_argument(window->start_sec),
                                "-t",      seek_argument(window->duration_sec)};
              options.insert(options.end(), {"-ac", "2", "-ar", std::to_string(window->sample_rate)});
            }
            command.inputs.insert(command.inputs.end(), {"-i", media_path_argument(path)});
            options.insert(options.end(), {"-acodec", "pcm_s16le"});
            command.outputs.push_back({std::move(options), output});
            return command;
          },
      .failure_message = "ffmpeg audio extract failed for ",
      .no_output_message = "ffmpeg produced no audio output for ",
      .time_limit = window ? kPreviewAudioWindowTimeLimit : kPreviewAudioTimeLimit,
      .stop = stop,
  });
  if (result.is_ok()) {
    std::string why;
    if (const auto dir = preview_directory(&why)) trim_preview_audio_cache(*dir, file_name, kPreviewAudioCacheBytes);
  }
  return result;
}

}  // namespace tessavolta
