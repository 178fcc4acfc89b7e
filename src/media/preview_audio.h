#pragma once
// The sound of a media file as an uncompressed WAV file the page can decode
// and play in place of the source: the whole sound as it is, or one window
// of it, down-mixed to stereo at the rate the page plays at, so that a sound
// of any length costs the page and the disk only the windows near the
// playhead.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "media/preview_output.h"

namespace tessavolta {

using ExtractPreviewAudioResult = PreviewFileResult;

// One stretch of a file's sound, from `start_sec` for `duration_sec`, as
// stereo at `sample_rate`.
struct PreviewAudioWindow {
  double start_sec = 0;
  double duration_sec = 0;
  int sample_rate = 0;
};

// The bounds a window must keep: the page asks for a few tens of seconds at
// a time, and one window never holds more than a couple of minutes.
inline constexpr double kMaxPreviewAudioWindowSec = 120;
inline constexpr int kMinPreviewAudioRate = 8000;
inline constexpr int kMaxPreviewAudioRate = 192000;
inline constexpr int kDefaultPreviewAudioRate = 48000;

struct PreviewAudioWindowFault {
  enum class Field { Start, Duration, Rate };
  Field field;
  std::string text;
};

// Which bound a window breaks and how, or nothing when it keeps them all.
std::optional<PreviewAudioWindowFault> preview_audio_window_fault(const PreviewAudioWindow& window);

// "slideshow-preview-audio-<path hash>.wav": the same source always gets
// the same name, also across runs.
std::string preview_audio_file_name(std::string_view media_path);

// "slideshow-preview-audio-<pid>-<path hash>-<start ms>-<length ms>-<rate>.wav".
std::string preview_audio_file_name(std::string_view media_path, const PreviewAudioWindow& window);

// Without a window, the whole sound with its own channels and rate; with
// one (which must keep the bounds), only that window. A window that begins
// past the end of the sound gives a file without samples. Either way the
// sound files of the preview folder are then trimmed to their size cap.
ExtractPreviewAudioResult extract_preview_audio_file(const std::string& path,
                                                     const std::optional<PreviewAudioWindow>& window = std::nullopt,
                                                     const std::atomic<bool>* stop = nullptr);

}  // namespace tessavolta
