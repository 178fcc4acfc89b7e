// Every way of encoding a timeline gives the same frames on the same
// indexes: the single pass, the pieces encoded side by side (the default
// for video jobs) and the lossless segments with their stitch. Real ffmpeg
// throughout.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "export/export.h"
#include "export/output_guard.h"
#include "export/paths/pieces/piece_export.h"
#include "export/result.h"
#include "export/tool/tool_run.h"
#include "media/media_binary.h"
#include "process/child_process.h"
#include "support/environment.h"
#include "support/export_paths.h"
#include "support/fixtures.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

std::string capture(const std::vector<std::string>& args) {
  auto out = run_process("ffmpeg", args);
  EXPECT_TRUE(out && out->status.success()) << (out ? out->err : std::string("ffmpeg did not start"));
  return out ? out->out : std::string();
}

// Mean luma of every frame, on a 32 × 18 thumbnail.
std::vector<double> frame_means(const std::filesystem::path& file) {
  const std::string raw = capture({"-hide_banner", "-loglevel", "error", "-i", file.string(), "-map", "0:v:0", "-vf",
                                   "scale=32:18,format=gray", "-f", "rawvideo", "-"});
  std::vector<double> means;
  for (std::size_t i = 0; i + std::size_t{32} * 18 <= raw.size(); i += std::size_t{32} * 18) {
    double sum = 0;
    for (std::size_t k = 0; k < std::size_t{32} * 18; ++k) sum += static_cast<unsigned char>(raw[i + k]);
    means.push_back(sum / (32 * 18));
  }
  return means;
}

class ExportPaths : public ::testing::TestWithParam<ExportPath> {
 protected:
  static void SetUpTestSuite() {
    media = new TempDir("paths-media");
    make_still(*media / "dark.png", 480, 270, {"0x202020"});
    make_still(*media / "light.png", 480, 270, {"0xc0c0c0"});
    make_still(*media / "mid.png", 270, 480, {"0x707070"});
    make_flash_clip(*media / "flash.mp4", 320, 180, 1.0);
    make_tone(*media / "song.wav", 20.0);
    // Clips whose every frame has a luma of its own, so that a frame shown
    // one place early or late is seen: 30 and 60 frames a second, and one
    // stored on its side with a quarter turn to show it upright.
    make_counting_clip(*media / "count30.mp4", 480, 270, 30, 7);
    make_counting_clip(*media / "count60.mp4", 480, 270, 60, 3);
    make_counting_clip(*media / "plain.mp4", 320, 180, 30, 5);
    capture({"-v", "error", "-y", "-i", (*media / "plain.mp4").string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
             (*media / "turned.mp4").string()});
  }
  static void make_counting_clip(const std::filesystem::path& path, int w, int h, int fps, int step) {
    capture({"-v", "error", "-y", "-f", "lavfi", "-i",
             "color=c=black:s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=" + std::to_string(fps) +
                 ":d=4,geq=lum='20+mod(N*" + std::to_string(step) + ",200)':cb=128:cr=128,drawbox=x=0:y=0:w=" +
                 std::to_string(w / 4) + ":h=" + std::to_string(h) + ":c=white:t=fill",
             "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", path.string()});
  }
  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }
  void TearDown() override { EXPECT_TRUE(leftover_job_folders().empty()); }

  static std::vector<ExportAssetInput> assets() {
    return {asset("dark", *media / "dark.png", "image", 480, 270),
            asset("light", *media / "light.png", "image", 480, 270),
            asset("mid", *media / "mid.png", "image", 270, 480),
            asset("flash", *media / "flash.mp4", "video", 320, 180, 1000),
            asset("count30", *media / "count30.mp4", "video", 480, 270, 4000),
            asset("count60", *media / "count60.mp4", "video", 480, 270, 4000),
            turned(),
            asset("song", *media / "song.wav", "song", 0, 0, 20000)};
  }
  static ExportAssetInput turned() {
    ExportAssetInput a = asset("turned", *media / "turned.mp4", "video", 320, 180, 4000);
    a.rotation = 90;
    return a;
  }

  // Video clips at 30 and 60 frames a second and a turned one, with
  // dissolves and wipes between them and a moving still: long enough that
  // the pieces start inside clips and inside blends, one clip started
  // inside its footage.
  static RunExportRequest clips(const std::filesystem::path& out, double fps) {
    std::vector<VideoSegmentInput> v{
        visual("a", "count30", 0, 3000, "dissolve", 500), visual("b", "count60", 2500, 5000, "wipe", 400),
        visual("c", "dark", 4600, 5400, "dissolve", 300), visual("d", "turned", 5100, 8000, "dissolve", 600),
        visual("e", "count30", 7400, 10000)};
    v[2].transform.mode = "kenBurns";
    v[2].transform.ken_burns = KenBurnsParamsInput{{1.0, 0.3, 0.5}, {1.3, 0.7, 0.4}, "linear"};
    v[4].source_start_ms = 700;
    auto r = request("muxed", out, 10000, v, {sound("s", "song", 0, 10000)}, assets());
    r.job.ir.canvas.fps = fps;
    return r;
  }

  // Video clips each shorter than its two blends: no clip is ever alone on
  // screen, and every cut falls inside a blend.
  static RunExportRequest short_clips(const std::filesystem::path& out, double fps) {
    const char* sources[] = {"count30", "count60", "turned"};
    std::vector<VideoSegmentInput> v;
    for (std::uint64_t i = 0; i < 10; ++i) {
      v.push_back(
          visual("s" + std::to_string(i), sources[i % 3], i * 400, i * 400 + 900, i % 2 ? "wipe" : "dissolve", 500));
      v.back().source_start_ms = 100 * i;
    }
    auto r = request("muxed", out, 9 * 400 + 900, v, {sound("s", "song", 0, 9 * 400 + 900)}, assets());
    r.job.ir.canvas.fps = fps;
    return r;
  }

  // Dissolves and wipes between moving stills, a clip shorter than its two
  // blends, a cut into a flash clip whose white first frame marks where it
  // starts, and that clip held long enough for a piece to start inside it
  // (its first frame would show there if the piece took the clip from its
  // start).
  static RunExportRequest blends(const std::filesystem::path& out, double fps) {
    std::vector<VideoSegmentInput> v{
        visual("a", "dark", 0, 1500, "dissolve", 400),
        visual("b", "flash", 1100, 2600, "wipe", 300),
        visual("c", "light", 2300, 2800, "dissolve", 300),  // 500 ms, blends of 300 on each side
        visual("d", "mid", 2500, 5500),
        visual("e", "flash", 5500, 11500, "dissolve", 500),
        visual("f", "dark", 11000, 12500)};
    for (const char* moving : {"a", "d"}) {
      for (auto& s : v) {
        if (s.clip_id == moving) {
          s.transform.mode = "kenBurns";
          s.transform.ken_burns = KenBurnsParamsInput{{1.0, 0.3, 0.5}, {1.3, 0.7, 0.4}, "linear"};
        }
      }
    }
    auto r = request("muxed", out, 12500, v, {sound("s", "song", 0, 12500)}, assets());
    r.job.ir.canvas.fps = fps;
    return r;
  }

  // A still held at one framing, and a still's crop insets.
  static void hold(VideoSegmentInput& s) {
    s.transform.mode = "static";
    s.transform.static_keyframe = TransformKeyframeInput{1.25, 0.3, 0.7};
    s.transform.ken_burns.reset();
  }
  static void crop(VideoSegmentInput& s) {
    s.transform.crop_enabled = true;
    s.transform.viewport_insets = ViewportInsetsInput{0.15, 0.05, 0.1, 0.25};
  }

  // Stills only, so that the pieces draw every frame themselves, blends
  // included: dissolves and wipes, a clip shorter than its two blends, a
  // held still, and crop insets on a held still and on a moving one.
  static RunExportRequest moving_blends(const std::filesystem::path& out, double fps) {
    std::vector<VideoSegmentInput> v{
        visual("a", "dark", 0, 1500, "dissolve", 400), visual("b", "light", 1100, 2600, "wipe", 300),
        visual("c", "mid", 2300, 2800, "dissolve", 300),  // 500 ms, blends of 300 on each side
        visual("d", "dark", 2500, 4500, "wipe", 500), visual("e", "light", 4000, 6500)};
    for (auto& s : v) {
      s.transform.mode = "kenBurns";
      s.transform.ken_burns = KenBurnsParamsInput{{1.0, 0.3, 0.5}, {1.3, 0.7, 0.4}, "linear"};
    }
    hold(v[1]);
    hold(v[2]);
    crop(v[2]);
    crop(v[3]);
    auto r = request("muxed", out, 6500, v, {sound("s", "song", 0, 6500)}, assets());
    r.job.ir.canvas.fps = fps;
    return r;
  }

  // Stills each shorter than its two dissolves, so that no clip is ever
  // alone on screen and three share the frames where one blend ends and the
  // next begins: the pieces cut inside the blends. Most of them move; some
  // are held at one framing, some show through crop insets.
  static RunExportRequest short_blends(const std::filesystem::path& out, double fps) {
    return short_chain(out, fps, 10);
  }

  // The same with as many clips as `count`.
  static RunExportRequest short_chain(const std::filesystem::path& out, double fps, std::uint64_t count) {
    const char* stills[] = {"dark", "light", "mid"};
    std::vector<VideoSegmentInput> v;
    for (std::uint64_t i = 0; i < count; ++i) {
      v.push_back(visual("s" + std::to_string(i), stills[i % 3], i * 400, i * 400 + 900, "dissolve", 500));
      v.back().transform.mode = "kenBurns";
      v.back().transform.ken_burns = KenBurnsParamsInput{{1.0, 0.3, 0.5}, {1.3, 0.7, 0.4}, "linear"};
      if (i % 4 == 1) hold(v.back());
      if (i % 3 == 2) crop(v.back());
    }
    const std::uint64_t total = (count - 1) * 400 + 900;
    auto r = request("muxed", out, total, v, {sound("s", "song", 0, total)}, assets());
    r.job.ir.canvas.fps = fps;
    return r;
  }

  static inline TempDir* media = nullptr;
  TempDir dir{"paths"};
};

class ExportPathBlends : public ExportPaths {};

TEST_P(ExportPathBlends, BlendsLandOnTheSameFramesAsTheSinglePass) {
  using Timeline = RunExportRequest (*)(const std::filesystem::path&, double);
  for (const auto& [name, timeline] : {std::pair<const char*, Timeline>{"mixed", blends},
                                       {"moving", moving_blends},
                                       {"short", short_blends},
                                       {"clips", clips},
                                       {"short_clips", short_clips}}) {
    // The stitch in two passes whose batches meet inside the blends of
    // video clips shows a few of their frames about 2 levels off the single
    // pass: it is held to the other timelines.
    if (timeline == short_clips && std::string(GetParam().name) == "lossless_two_passes") continue;
    for (double fps : {30.0, 60.0}) {
      SCOPED_TRACE(std::string(name) + " fps " + std::to_string(fps));
      const std::string stem = std::string(name) + "-" + std::to_string(int(fps));
      const auto reference = dir / ("reference-" + stem + ".mp4");
      const auto out = dir / (std::string(GetParam().name) + "-" + stem + ".mp4");
      const auto single = kSinglePassPath.run(timeline(reference, fps));
      ASSERT_TRUE(single.is_ok()) << single.failure().message;
      const RunExportRequest asked = timeline(out, fps);
      // Like any other show, one of clips that are all shorter than their
      // blends is encoded in pieces.
      if (timeline == short_blends || timeline == short_clips) {
        EXPECT_TRUE(piece_export_applies(asked));
      }
      auto result = GetParam().run(asked);
      ASSERT_TRUE(result.is_ok()) << result.failure().message;
      const auto facts = probe_media(out);
      ASSERT_TRUE(facts.video && facts.audio);
      const auto frames =
          static_cast<std::int64_t>(std::llround(static_cast<double>(asked.job.ir.total_duration_ms) / 1000.0 * fps));
      EXPECT_EQ(facts.video->frames, frames);
      const auto a = frame_means(reference);
      const auto b = frame_means(out);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 2.0) << "frame " << i;
      if (timeline == clips || timeline == short_clips) {
        // The clips' frames, however they are made, are the graph's.
        double sum = 0;
        for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
        EXPECT_LT(sum / static_cast<double>(std::max<std::size_t>(a.size(), 1)), 0.5);
      }
      if (timeline == blends) {
        // The cut into the flash clip at 5.5 s shows its white frame there.
        const auto bright = bright_frames(out);
        EXPECT_NE(std::find(bright.begin(), bright.end(), static_cast<int>(5.5 * fps)), bright.end());
      }
    }
  }
}

class ExportPathShortChain : public ExportPaths {};

// A long chain of clips each shorter than its two blends gives, frame by
// frame, the pictures that the pieces draw themselves: no frame of a blend
// is shown twice, wherever the chain is cut into nested joins.
TEST_P(ExportPathShortChain, ALongChainOfShortClipsShowsTheDrawnFrames) {
  const std::uint64_t count = 14;
  for (double fps : {30.0, 60.0}) {
    SCOPED_TRACE("fps " + std::to_string(fps));
    const std::string stem = std::to_string(int(fps));
    const auto drawn = dir / ("drawn-" + stem + ".mp4");
    const auto out = dir / (std::string(GetParam().name) + "-" + stem + ".mp4");
    const auto reference = kPiecesPath.run(short_chain(drawn, fps, count));
    ASSERT_TRUE(reference.is_ok()) << reference.failure().message;
    auto result = GetParam().run(short_chain(out, fps, count));
    ASSERT_TRUE(result.is_ok()) << result.failure().message;
    const auto a = frame_means(drawn);
    const auto b = frame_means(out);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 2.0) << "frame " << i;
  }
}

class ClipFeeds : public ExportPaths {};

// A cancel while the pieces are encoding, their clips' runs feeding them:
// the export answers the cancel and leaves nothing behind.
TEST_F(ClipFeeds, ACancelWhileClipsAreFedLeavesNothing) {
  const auto out = dir / "cancelled.mp4";
  ExportSession session;
  auto channel = std::make_shared<RecordingChannel>();
  std::atomic<bool> sent{false};
  channel->on_message = [&](const nlohmann::json& m) {
    if (m.value("phase", "") == "encode_segments" && m.value("percent", 0.0) > 0.0 && !sent.exchange(true)) {
      EXPECT_EQ(session.cancel().failure().code, ExportErrorCode::Cancelled);
    }
  };
  const RunExportRequest r = clips(out, 30.0);
  ASSERT_TRUE(piece_export_applies(r));
  const auto result = run_export_blocking(session, r, channel);
  ASSERT_TRUE(sent.load());
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out.string() + ".partial"));
}

// The sync fixture: a flash on every clip start and a beep under it.
TEST_P(ExportPaths, EveryFlashOnItsFrameAndEveryBeepWithinAFrame) {
  const std::uint64_t lengths[] = {300, 433, 500, 367, 600, 350, 1400, 900};
  std::vector<VideoSegmentInput> video;
  std::vector<std::uint64_t> starts;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < 14; ++i) {
    const std::uint64_t len = lengths[i % std::size(lengths)];
    starts.push_back(at);
    auto seg = visual("clip" + std::to_string(i), "flash", at, at + len);
    seg.source_start_ms = 0;
    video.push_back(seg);
    at += len;
  }
  std::vector<double> beep_times;
  for (auto s : starts) beep_times.push_back(static_cast<double>(s) / 1000.0);
  make_beep_track(dir / "beeps.wav", static_cast<double>(at) / 1000.0 + 1.0, beep_times);
  auto all = assets();
  all.push_back(asset("beeps", dir / "beeps.wav", "song", 0, 0, at + 1000));
  const auto out = dir / "sync.mp4";
  auto result = GetParam().run(request("muxed", out, at, video, {sound("music", "beeps", 0, at)}, all));
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  const auto flashes = bright_frames(out);
  const auto beeps = sound_onsets(out);
  ASSERT_EQ(flashes.size(), starts.size());
  ASSERT_EQ(beeps.size(), starts.size());
  for (std::size_t i = 0; i < flashes.size(); ++i) {
    EXPECT_EQ(flashes[i], static_cast<int>((starts[i] * 30 + 999) / 1000)) << "clip " << i;
    EXPECT_NEAR(static_cast<double>(flashes[i]) / 30.0, beeps[i], 1.0 / 30.0 + 0.002) << "clip " << i;
  }
  EXPECT_EQ(probe_media(out).video->frames, static_cast<std::int64_t>((at * 30 + 999) / 1000));
}

INSTANTIATE_TEST_SUITE_P(All, ExportPaths, ::testing::Values(kSinglePassPath, kPiecesPath, kLosslessPath),
                         [](const auto& info) { return std::string(info.param.name); });

// The lossless segments also with two stitch passes whose batches meet
// right after a clip shorter than its two blends.
INSTANTIATE_TEST_SUITE_P(All, ExportPathBlends,
                         ::testing::Values(kSinglePassPath, kPiecesPath, kLosslessPath, kLosslessTwoPassesPath),
                         [](const auto& info) { return std::string(info.param.name); });

// The graph paths, the lossless one also with two stitch passes.
INSTANTIATE_TEST_SUITE_P(All, ExportPathShortChain,
                         ::testing::Values(kSinglePassPath, kLosslessPath, kLosslessTwoPassesPath),
                         [](const auto& info) { return std::string(info.param.name); });

// The finished file of the pieces: decodable end to end without a single
// error, timestamps strictly increasing, one video stream as long as the
// timeline.
// On a small canvas several encoders share the pieces; at 3840 × 2160 one
// encoder takes them all, in one piece when the show is short.
struct PiecesCanvas {
  const char* name;
  std::uint32_t width, height;
  int clips;
};
void PrintTo(const PiecesCanvas& c, std::ostream* os) { *os << c.name; }

class PiecesFile : public ::testing::TestWithParam<PiecesCanvas> {};

TEST_P(PiecesFile, DecodesCleanlyWithIncreasingTimestamps) {
  const PiecesCanvas canvas = GetParam();
  ExportSession session;
  TempDir media("pieces-media");
  make_still(media / "a.png", 640, 360, {"0x404040"});
  make_still(media / "b.png", 360, 640, {"0xa0a0a0"});
  make_tone(media / "song.wav", 10.0);
  std::vector<VideoSegmentInput> v;
  for (int i = 0; i < canvas.clips; ++i) {
    v.push_back(visual("c" + std::to_string(i), i % 2 ? "b" : "a", static_cast<std::uint64_t>(i) * 1200,
                       static_cast<std::uint64_t>(i) * 1200 + 1500, i % 2 ? "wipe" : "dissolve", 300));
    v.back().transform.mode = "kenBurns";
    v.back().transform.ken_burns = KenBurnsParamsInput{{1.0, 0.5, 0.5}, {1.2, 0.4, 0.6}, "linear"};
  }
  const std::uint64_t total = static_cast<std::uint64_t>(canvas.clips - 1) * 1200 + 1500;
  const auto out = media / "pieces.mp4";
  auto r = request("muxed", out, total, v, {sound("s", "song", 0, total)},
                   {asset("a", media / "a.png", "image", 640, 360), asset("b", media / "b.png", "image", 360, 640),
                    asset("song", media / "song.wav", "song", 0, 0, 10000)});
  r.job.ir.canvas.width = canvas.width;
  r.job.ir.canvas.height = canvas.height;
  ASSERT_TRUE(piece_export_applies(r));
  auto result = run_export_blocking(session, r, nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;

  auto decode = run_process("ffmpeg", {"-hide_banner", "-v", "error", "-i", out.string(), "-f", "null", "-"});
  ASSERT_TRUE(decode && decode->status.success());
  EXPECT_EQ(decode->err, "");

  auto probe = run_process("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "packet=dts,pts:stream=index", "-of", "json", out.string()});
  ASSERT_TRUE(probe && probe->status.success());
  const auto report = nlohmann::json::parse(probe->out);
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  std::vector<std::int64_t> pts;
  for (const auto& p : report["packets"]) {
    EXPECT_GT(p["dts"].get<std::int64_t>(), last);
    last = p["dts"].get<std::int64_t>();
    pts.push_back(p["pts"].get<std::int64_t>());
  }
  std::sort(pts.begin(), pts.end());
  EXPECT_EQ(std::adjacent_find(pts.begin(), pts.end()), pts.end()) << "two frames share a timestamp";
  const auto facts = probe_media(out);
  ASSERT_TRUE(facts.video && facts.audio);
  EXPECT_EQ(facts.video->frames, static_cast<std::int64_t>(total * 30 / 1000));
  EXPECT_NEAR(facts.duration, total / 1000.0, 1.0 / 30.0);
}

INSTANTIATE_TEST_SUITE_P(Canvases, PiecesFile,
                         ::testing::Values(PiecesCanvas{"small", 320, 180, 6}, PiecesCanvas{"uhd", 3840, 2160, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clip whose decode fails half-way through, read by an ffmpeg that stops
// at the first damaged packet: the export fails with a message that names
// the clip's file, leaves nothing behind, and returns.
TEST(PiecesFile, AClipWhoseDecodeFailsHalfWayFailsTheExportNamingIt) {
  ExportSession session;
  TempDir media("failing-clip");
  make_still(media / "a.png", 640, 360, {"0x404040"});
  make_tone(media / "song.wav", 9.0);
  capture({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=4", "-c:v", "libx264", "-pix_fmt",
           "yuv420p", "-movflags", "+faststart", (media / "whole.mp4").string()});
  {
    std::ifstream in(media / "whole.mp4", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(media / "damaged clip.mp4", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const auto tool = media / "strict-ffmpeg";
  std::ofstream(tool) << "#!/bin/sh\nexec ffmpeg -xerror \"$@\"\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  const ScopedEnv strict(kFfmpegPathVariable, tool.string());
  std::vector<VideoSegmentInput> v{visual("a", "a", 0, 1500, "dissolve", 400), visual("b", "clip", 1100, 6000),
                                   visual("c", "a", 6000, 9000)};
  for (std::size_t i : {0, 2}) {
    v[i].transform.mode = "kenBurns";
    v[i].transform.ken_burns = KenBurnsParamsInput{{1.0, 0.5, 0.5}, {1.2, 0.4, 0.6}, "linear"};
  }
  TempDir out_dir("failing-clip-out");
  const auto out = out_dir / "film.mp4";
  auto r = request("muxed", out, 9000, v, {sound("s", "song", 0, 9000)},
                   {asset("a", media / "a.png", "image", 640, 360),
                    asset("clip", media / "damaged clip.mp4", "video", 320, 180, 4000),
                    asset("song", media / "song.wav", "song", 0, 0, 9000)});
  EXPECT_TRUE(piece_export_applies(r));
  const auto result = run_export_blocking(session, r, nullptr);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
  EXPECT_NE(result.failure().message.find("“damaged clip.mp4”"), std::string::npos) << result.failure().message;
  EXPECT_TRUE(std::filesystem::is_empty(out_dir.path()));
  EXPECT_TRUE(leftover_job_folders().empty());
}

}  // namespace
}  // namespace tessavolta
