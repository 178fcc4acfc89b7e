// The blends this process draws between clips against ffmpeg's xfade on the
// same frames: the graph's blends (the single pass, the segments) and the
// drawn ones (the pieces) must agree frame by frame.

#include "export/draw/frame_blend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

namespace t = tessavolta::testing;

constexpr std::uint32_t kW = 64, kH = 36;
constexpr std::uint64_t kFrames = 10;

// Noise in luma, where nothing but the blend touches the samples; smooth
// chroma, which the graph's trip through 4:4:4 keeps.
Yuv420 picture(unsigned seed) {
  std::mt19937 random(seed);
  Yuv420 f{kW, kH, std::vector<std::uint8_t>(Yuv420::bytes(kW, kH))};
  const std::size_t luma = static_cast<std::size_t>(kW) * kH, plane = luma / 4;
  for (std::size_t i = 0; i < luma; ++i) f.data[i] = static_cast<std::uint8_t>(16 + random() % 220);
  for (std::size_t i = 0; i < plane; ++i) {
    const auto x = static_cast<int>(i % (kW / 2)), y = static_cast<int>(i / (kW / 2));
    f.data[luma + i] = static_cast<std::uint8_t>(seed * 40 + 2 * x);
    f.data[luma + plane + i] = static_cast<std::uint8_t>(220 - seed * 30 - 3 * y);
  }
  return f;
}

void write_frames(const std::filesystem::path& path, const Yuv420& frame) {
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t k = 0; k < kFrames; ++k) {
    out.write(reinterpret_cast<const char*>(frame.data.data()), static_cast<std::streamsize>(frame.data.size()));
  }
}

// xfade over all frames of the two, as the graph joins two clips.
std::string xfade(const std::filesystem::path& a, const std::filesystem::path& b, const std::string& kind) {
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
  for (const auto& input : {a, b}) {
    args.insert(args.end(), {"-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size", size, "-framerate", "25",
                             "-i", input.string()});
  }
  args.insert(args.end(), {"-filter_complex",
                           "[0:v][1:v]xfade=transition=" + kind + ":duration=0.400000:offset=0,format=yuv420p[v]",
                           "-map", "[v]", "-f", "rawvideo", "-"});
  return t::ffmpeg_or_fail(args);
}

struct Difference {
  int luma = 0;    // the largest
  int chroma = 0;  // the largest
  double chroma_mean = 0;
};

Difference compare(const std::uint8_t* graph, const Yuv420& drawn) {
  Difference d;
  const std::size_t luma = static_cast<std::size_t>(kW) * kH;
  double sum = 0;
  for (std::size_t i = 0; i < drawn.data.size(); ++i) {
    const int e = std::abs(int(graph[i]) - int(drawn.data[i]));
    if (i < luma) {
      d.luma = std::max(d.luma, e);
    } else {
      d.chroma = std::max(d.chroma, e);
      sum += e;
    }
  }
  d.chroma_mean = sum / static_cast<double>(drawn.data.size() - luma);
  return d;
}

class FrameBlend : public ::testing::TestWithParam<const char*> {};

TEST_P(FrameBlend, MatchesTheGraphsBlendOnEveryFrame) {
  t::TempDir dir;
  const Yuv420 a = picture(1), b = picture(2);
  write_frames(dir / "a.yuv", a);
  write_frames(dir / "b.yuv", b);
  const std::string graph = xfade(dir / "a.yuv", dir / "b.yuv", GetParam());
  ASSERT_EQ(graph.size(), kFrames * a.data.size());
  for (std::uint64_t k = 0; k < kFrames; ++k) {
    Yuv420 drawn = a;
    blend_frames(drawn, b, GetParam(), k, kFrames);
    const Difference d = compare(reinterpret_cast<const std::uint8_t*>(graph.data()) + k * a.data.size(), drawn);
    // Luma is the same arithmetic; the graph's chroma went through 4:4:4
    // and back, which blurs it a little.
    EXPECT_LE(d.luma, 1) << "frame " << k;
    EXPECT_LT(d.chroma_mean, 1.0) << "frame " << k;
  }
  // The blend starts on the clip before alone.
  Yuv420 first = a;
  blend_frames(first, b, GetParam(), 0, kFrames);
  EXPECT_EQ(first.data, a.data);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FrameBlend, ::testing::Values("fade", "wipeleft"));

}  // namespace
}  // namespace tessavolta
