/*
 * Makes small test clips and measures rendered output by running ffmpeg and ffprobe. The makers
 * draw on ffmpeg's generated sources, while the readers either decode frames to raw grey bytes or
 * pull a filter's findings out of the log with regular expressions. Pixel measurements such as
 * bright_box work on the GrayFrames that read_gray_frames returns. A failed command throws through
 * check, except in render, which hands the process result back for its caller to judge.
 */
#include "support/media.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "export/graph/decimal_text.h"

namespace tessavolta::testing {
namespace {

std::string num(double v) { return fixed6(v); }

// from_chars ignores the locale, so the decimal sign is a point on every machine. Text without a
// leading number leaves the result at 0.
double parse_double(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

void check(const ProcessOutput& out, const std::string& what) {
  if (!out.status.success()) throw std::runtime_error(what + " failed: " + out.err);
}

}  // namespace

void make_video(const std::string& path, int w, int h, double seconds, double fps, const std::string& layout) {
  std::vector<std::string> args{
      "-f", "lavfi", "-i",
      "testsrc2=s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=" + num(fps) + ":d=" + num(seconds)};
  if (!layout.empty()) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=" + num(seconds)});
    // sine produces a single channel; aformat converts it to the layout asked for.
    args.insert(args.end(), {"-af", "aformat=channel_layouts=" + layout, "-c:a", "aac"});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
  check(run_ffmpeg(args), "make_video");
}

void make_tone(const std::string& path, double seconds, const std::string& layout, int frequency) {
  // The tone is on every channel of the layout.
  const int channels = layout == "mono" ? 1 : layout == "stereo" ? 2 : layout == "5.1" ? 6 : 0;
  // The channel count is needed to write the pan filter, so a layout without a known count stops
  // here.
  if (!channels) throw std::runtime_error("make_tone: unknown layout " + layout);
  std::string pan = "pan=" + layout;
  // Feeds input channel 0 to each output channel: stereo gives pan=stereo|c0=c0|c1=c0.
  for (int c = 0; c < channels; ++c) pan += "|c" + std::to_string(c) + "=c0";
  check(run_ffmpeg({"-f", "lavfi", "-i",
                    "sine=f=" + std::to_string(frequency) + ":r=44100:d=" + num(seconds) + ",volume=0.5," + pan, "-c:a",
                    "pcm_s16le", path}),
        "make_tone");
}

VideoFacts probe_video(const std::string& path) {
  // -count_frames makes ffprobe decode the stream and count what it reads, so the number does not
  // rest on the file's header. The output is one line such as 320,180,5.
  auto out = run_ffprobe({"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height,nb_read_frames", "-of", "csv=p=0", path});
  check(out, "ffprobe");
  VideoFacts f;
  std::sscanf(out.out.c_str(), "%d,%d,%lld", &f.width, &f.height, reinterpret_cast<long long*>(&f.frames));
  return f;
}

GrayFrames read_gray_frames(const std::string& path, int width, int height) {
  auto out = run_ffmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
  check(out, "read_gray_frames");
  GrayFrames f;
  f.width = width;
  f.height = height;
  // Raw bytes carry no dimensions, so width and height must be those of the file, or rows and
  // frames are cut at the wrong places. Both must be above zero, since their product is also the
  // loop's step.
  const std::size_t size = static_cast<std::size_t>(width) * height;
  for (std::size_t at = 0; at + size <= out.out.size(); at += size) {
    const std::string_view frame = std::string_view(out.out).substr(at, size);
    // The range constructor converts each char to an unsigned byte, so a luma of 180 stays 180
    // even where char is signed.
    f.frames.emplace_back(frame.begin(), frame.end());
  }
  return f;
}

Box bright_box(const GrayFrames& f, std::size_t frame, int threshold) {
  // Starts inside out, so a frame with no pixel above the threshold comes back with x1 at -1 and
  // counts as empty.
  Box b{f.width, f.height, -1, -1};
  const auto& px = f.frames.at(frame);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (px[y * f.width + x] > threshold) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
    }
  }
  return b;
}

std::optional<std::pair<double, double>> bright_centroid(const GrayFrames& f, std::size_t frame, int threshold) {
  const auto& px = f.frames.at(frame);
  double sx = 0, sy = 0, n = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (px[y * f.width + x] > threshold) {
        // Half a pixel is added to count from the pixel's centre: columns 10 to 13 average 12.0,
        // the middle of the span from 10 to 14.
        sx += x + 0.5;
        sy += y + 0.5;
        n += 1;
      }
    }
  }
  if (n == 0) return std::nullopt;
  return std::pair{sx / n, sy / n};
}

// Both corners are inclusive and must lie inside the frame, as only the frame number is checked.
// An inverted rectangle covers no pixels and gives 0.
double mean_luma(const GrayFrames& f, std::size_t frame, int x0, int y0, int x1, int y1) {
  const auto& px = f.frames.at(frame);
  double sum = 0, n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      sum += px[y * f.width + x];
      n += 1;
    }
  }
  return n > 0 ? sum / n : 0;
}

std::vector<Box> cropdetect(const std::string& path, double limit) {
  // reset=1 starts the detection anew on each frame and skip=0 keeps the first frames in, so boxes
  // line up with frame numbers.
  auto out = run_ffmpeg_analysis(
      {"-i", path, "-vf", "cropdetect=limit=" + num(limit) + ":round=2:reset=1:skip=0", "-f", "null", "-"});
  check(out, "cropdetect");
  std::vector<Box> boxes;
  static const std::regex line(R"(x1:(-?\d+) x2:(-?\d+) y1:(-?\d+) y2:(-?\d+))");
  for (std::sregex_iterator it(out.err.begin(), out.err.end(), line), end; it != end; ++it) {
    // The log lists both x values before the y values, so groups 2 and 3 swap places: x1:40 x2:279
    // y1:0 y2:179 becomes {40, 0, 279, 179}.
    boxes.push_back({std::stoi((*it)[1]), std::stoi((*it)[3]), std::stoi((*it)[2]), std::stoi((*it)[4])});
  }
  return boxes;
}

std::vector<Silence> silences(const std::string& path, double noise_db, double min_seconds) {
  auto out = run_ffmpeg_analysis(
      {"-i", path, "-af", "silencedetect=n=" + num(noise_db) + "dB:d=" + num(min_seconds), "-f", "null", "-"});
  check(out, "silencedetect");
  std::vector<Silence> result;
  static const std::regex token(R"(silence_(start|end): (-?[0-9.]+))");
  for (std::sregex_iterator it(out.err.begin(), out.err.end(), token), end; it != end; ++it) {
    // A start opens an entry whose end is -1 until the next end fills it in. An end with no start
    // before it is ignored.
    if ((*it)[1] == "start") {
      result.push_back({parse_double((*it)[2]), -1});
    } else if (!result.empty()) {
      result.back().end = parse_double((*it)[2]);
    }
  }
  return result;
}

Volume volume(const std::string& path, double from, double seconds) {
  // -ss and -t stand before -i, so they limit what is read and the filter measures only that
  // stretch.
  auto out =
      run_ffmpeg_analysis({"-ss", num(from), "-t", num(seconds), "-i", path, "-af", "volumedetect", "-f", "null", "-"});
  check(out, "volumedetect");
  // -1000 stands for silence: it remains when ffmpeg prints -inf, and still compares as far
  // quieter than real audio.
  Volume v{-1000, -1000};
  std::smatch m;
  static const std::regex mean(R"(mean_volume: (-?[0-9.]+|-inf) dB)");
  static const std::regex max(R"(max_volume: (-?[0-9.]+|-inf) dB)");
  if (std::regex_search(out.err, m, mean) && m[1] != "-inf") v.mean_db = parse_double(m[1]);
  if (std::regex_search(out.err, m, max) && m[1] != "-inf") v.max_db = parse_double(m[1]);
  return v;
}

ProcessOutput render(const std::vector<std::string>& input_args, const std::string& graph,
                     const std::optional<std::string>& video_pad, const std::optional<std::string>& audio_pad,
                     double fps, double seconds, const std::string& output) {
  // ffmpeg reads options by position: the inputs come first, then the graph, then the output's
  // options with its path last.
  std::vector<std::string> args = input_args;
  args.insert(args.end(), {"-filter_complex", graph});
  if (video_pad) args.insert(args.end(), {"-map", "[" + *video_pad + "]", "-c:v", "ffv1", "-r", num(fps)});
  if (audio_pad) args.insert(args.end(), {"-map", "[" + *audio_pad + "]", "-c:a", "pcm_s16le"});
  args.insert(args.end(), {"-t", num(seconds), "-f", video_pad ? "matroska" : "wav", output});
  return run_ffmpeg(args);
}

}  // namespace tessavolta::testing
