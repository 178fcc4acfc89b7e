#pragma once
// The real ffmpeg and ffprobe, run by tests to make small media and to read
// what the code under test wrote.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/child_process.h"

namespace tessavolta::testing {

// ffmpeg with "-hide_banner -loglevel error -y" in front of `args`, and
// ffprobe with `args` alone, run to their end. Throw std::runtime_error
// when the tool cannot be started; a failing run is the caller's to judge.
ProcessOutput run_ffmpeg(const std::vector<std::string>& args);
ProcessOutput run_ffprobe(const std::vector<std::string>& args);

// ffmpeg with "-hide_banner -nostats" in front of `args`, at the default log
// level: for analysing filters (cropdetect, silencedetect, volumedetect)
// whose findings come on the error stream.
ProcessOutput run_ffmpeg_analysis(const std::vector<std::string>& args);

// As run_ffmpeg, failing the current test when the run does not succeed;
// returns what the tool wrote on its standard output.
std::string ffmpeg_or_fail(const std::vector<std::string>& args);

struct StillLook {
  // An ffmpeg colour ("red", "0x808080") for a plain picture; empty gives
  // ffmpeg's test pattern.
  std::string colour;
  // A white square of `marker_side` pixels centred at (marker_x, marker_y)
  // in stored pixels; none when the side is 0.
  double marker_x = 0;
  double marker_y = 0;
  int marker_side = 0;
};

// One picture (PNG or JPEG by extension) of `width` × `height` in RGB, so
// that grey levels come back exactly. A "%d" in the name is kept as it is.
void make_still(const std::filesystem::path& path, int width, int height, const StillLook& look = {});
// The colour "0xVVVVVV" of grey level `level` (0..255).
std::string grey(int level);

// A clip of test pattern (tiny, ultrafast H.264) at 10 frames per second,
// with a sine tone when `with_audio`.
void make_video(const std::filesystem::path& path, double seconds, bool with_audio, int width = 64, int height = 48);
// A mono sine tone: WAV by default, the codec follows the extension.
void make_song(const std::filesystem::path& path, double seconds, int sample_rate = 16000);

// ffprobe's own report of a file (streams and format); null when it fails.
nlohmann::json ffprobe_report(const std::filesystem::path& path);

}  // namespace tessavolta::testing
