/*
 * Builds argument lists for ffmpeg and ffprobe and runs them to make test media or inspect it.
 * Every run goes through run_or_throw, which throws only when the tool cannot start. The make
 * functions go on through ffmpeg_or_fail, which turns an unsuccessful run into a test failure.
 */
#include "support/media_tools.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tessavolta::testing {
namespace {

std::string decimal(double v) {
  char buf[64];
  // Fixed notation with a point in any locale: 2.5 becomes "2.500000".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return {buf, end};
}

ProcessOutput run_or_throw(const std::string& tool, const std::vector<std::string>& args) {
  std::string error;
  auto out = run_process(tool, args, &error);
  if (!out) throw std::runtime_error("cannot start " + tool + ": " + error);
  return *out;
}

}  // namespace

ProcessOutput run_ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all{"-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  return run_or_throw("ffmpeg", all);
}

ProcessOutput run_ffmpeg_analysis(const std::vector<std::string>& args) {
  // No -loglevel here: at "error" the filters' findings would be hidden.
  std::vector<std::string> all{"-hide_banner", "-nostats"};
  all.insert(all.end(), args.begin(), args.end());
  return run_or_throw("ffmpeg", all);
}

ProcessOutput run_ffprobe(const std::vector<std::string>& args) { return run_or_throw("ffprobe", args); }

std::string ffmpeg_or_fail(const std::vector<std::string>& args) {
  const ProcessOutput out = run_ffmpeg(args);
  if (!out.status.success()) {
    // ADD_FAILURE does not stop the test, so the caller carries on with an empty string.
    ADD_FAILURE() << "ffmpeg failed (" << out.status.text() << "): " << out.err;
    return {};
  }
  return out.out;
}

std::string grey(int level) {
  char text[16];
  // Two hex digits per channel: 128 gives "0x808080". A level above 255 would need three and break
  // the form.
  std::snprintf(text, sizeof text, "0x%02x%02x%02x", level, level, level);
  return text;
}

void make_still(const std::filesystem::path& path, int width, int height, const StillLook& look) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string graph = look.colour.empty() ? "testsrc=size=" + size : "color=c=" + look.colour + ":s=" + size;
  // Converted before the box is drawn, so the marker is painted in RGB too.
  graph += ",format=rgb24";
  if (look.marker_side > 0) {
    // From centre to left edge: a side of 8 centred at 20 starts at 16 and covers 16 to 23. Halves
    // round away from zero, so 7.5 becomes 8.
    const long x = std::lround(look.marker_x - look.marker_side / 2.0);
    const long y = std::lround(look.marker_y - look.marker_side / 2.0);
    graph += ",drawbox=x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":w=" + std::to_string(look.marker_side) +
             ":h=" + std::to_string(look.marker_side) + ":color=white:t=fill";
  }
  // The image muxer with -update writes exactly this one file, whatever the
  // name holds.
  ffmpeg_or_fail({"-f", "lavfi", "-i", graph, "-frames:v", "1", "-f", "image2", "-update", "1", path.string()});
}

void make_video(const std::filesystem::path& path, double seconds, bool with_audio, int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=10:duration=" + decimal(seconds)};
  if (with_audio) {
    // The tone is a second input, so it must come before the output name; the codec options after
    // it apply to the output.
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=" + decimal(seconds),
                             "-c:a", "aac", "-b:a", "32k"});
  }
  args.insert(args.end(),
              {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-shortest", path.string()});
  ffmpeg_or_fail(args);
}

void make_song(const std::filesystem::path& path, double seconds, int sample_rate) {
  ffmpeg_or_fail({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(sample_rate), "-t",
                  decimal(seconds), path.string()});
}

nlohmann::json ffprobe_report(const std::filesystem::path& path) {
  const ProcessOutput out =
      run_ffprobe({"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", path.string()});
  if (!out.status.success()) return nullptr;
  // With exceptions off, output that is not JSON gives a discarded value, which is not the null of
  // a failed run.
  return nlohmann::json::parse(out.out, nullptr, false);
}

}  // namespace tessavolta::testing
