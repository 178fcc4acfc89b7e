// A good export is never thrown away as damaged: timelines that are not a
// whole number of frames, at the common frame rates, silent and with sound,
// on every path. The finished file must hold the frames the timeline asks
// for and last as long as the container's own rounding allows.

#include <gtest/gtest.h>

#include "export/finished_file_check.h"
#include "export/result.h"
#include "export/timeline/frames.h"
#include "support/export_paths.h"
#include "support/fixtures.h"
#include "support/media_tools.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

class FinishedFile : public ::testing::TestWithParam<ExportPath> {
 protected:
  static void SetUpTestSuite() {
    media = new TempDir("finished-media");
    make_still(*media / "still.png", 64, 36, {"0x606060"});
    make_flash_clip(*media / "clip.mp4", 64, 36, 2.0);
    make_tone(*media / "song.wav", 3.0);
  }
  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }
  static RunExportRequest timeline(const char* kind, const std::filesystem::path& out, std::uint64_t total,
                                   double fps) {
    auto clip = visual("clip", "clip", total / 2, total);
    clip.source_start_ms = 0;
    auto r = request(kind, out, total, {visual("still", "still", 0, total / 2), clip}, {sound("s", "song", 0, total)},
                     {asset("still", *media / "still.png", "image", 64, 36),
                      asset("clip", *media / "clip.mp4", "video", 64, 36, 2000),
                      asset("song", *media / "song.wav", "song", 0, 0, 3000)});
    r.job.ir.canvas = CompositionCanvasInput{64, 36, fps};
    return r;
  }
  static inline TempDir* media = nullptr;
  TempDir dir{"finished"};
};

TEST_P(FinishedFile, TimelinesOfNoWholeNumberOfFramesAreKept) {
  // Each length is a fraction of a frame past a whole one at every rate.
  const std::uint64_t lengths[] = {1010, 1641};
  for (double fps : {24.0, 25.0, 30.0, 50.0, 60.0}) {
    for (const char* kind : {"video_only", "muxed"}) {
      for (std::uint64_t total : lengths) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(total) + " ms at " + std::to_string(fps) + " fps");
        const auto out = dir / (std::string(kind) + "-" + std::to_string(total) + "-" +
                                std::to_string(static_cast<int>(fps)) + ".mp4");
        const auto result = GetParam().run(timeline(kind, out, total, fps));
        ASSERT_TRUE(result.is_ok()) << result.failure().message;
        const auto facts = probe_media(out);
        ASSERT_TRUE(facts.video);
        EXPECT_EQ(facts.audio.has_value(), std::string(kind) == "muxed");
        // The frame begun before the end, or not: either whole count.
        const auto frames = static_cast<std::int64_t>(timeline_frame_count(total, fps));
        EXPECT_GE(facts.video->frames, frames - 1);
        EXPECT_LE(facts.video->frames, frames);
        EXPECT_LT(facts.duration * 1000.0, static_cast<double>(frames) * 1000.0 / fps + 1000.0 / fps + 24.0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, FinishedFile,
                         ::testing::Values(kSinglePassPath, kPiecesPath, kLosslessPath, kH264SegmentsPath),
                         [](const auto& info) { return std::string(info.param.name); });

// A file shaped as a good export can be at the edge of what the read-back
// allows: the frames the timeline asks for (the one it ends inside
// included), the last of them held for a frame more (the muxer may give the
// last frame the duration of the source it came from, such as a clip of
// half the rate), and the sound padded to whole AAC frames. Such a file
// lasts more than a frame past the timeline, and is kept.
void make_good_file(const std::filesystem::path& out, double fps, std::uint64_t frames, std::uint64_t audio_ms) {
  const std::string rate = std::to_string(static_cast<int>(fps));
  std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=0x606060:s=16x16:r=" + rate};
  if (audio_ms > 0) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=r=44100:d=" + std::to_string(audio_ms) + "ms"});
  }
  const std::string last = std::to_string(frames - 1);
  args.insert(args.end(),
              {"-frames:v", std::to_string(frames), "-vf", "setpts='if(eq(N," + last + "),N+1,N)/(" + rate + "*TB)'",
               "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  if (audio_ms > 0) args.insert(args.end(), {"-c:a", "aac", "-b:a", "64k"});
  args.push_back(out.string());
  ffmpeg_or_fail(args);
}

TEST(FinishedFileEdge, GoodFilesWhoseLastFrameIsHeldAreKept) {
  TempDir dir{"finished-edge"};
  for (double fps : {24.0, 25.0, 30.0, 50.0, 60.0}) {
    for (const char* kind : {"video_only", "muxed"}) {
      for (std::uint64_t total : {1010, 1641}) {
        const std::string name =
            std::string(kind) + "-" + std::to_string(total) + "-" + std::to_string(static_cast<int>(fps));
        SCOPED_TRACE(name);
        const auto out = dir / (name + ".mp4");
        const bool muxed = std::string(kind) == "muxed";
        auto r = request(
            kind, out, total, {visual("still", "still", 0, total)},
            muxed ? std::vector<AudioSegmentInput>{sound("s", "song", 0, total)} : std::vector<AudioSegmentInput>{},
            {asset("still", dir / "still.png", "image", 16, 16), asset("song", dir / "song.wav", "song", 0, 0, total)});
        r.job.ir.canvas = CompositionCanvasInput{16, 16, fps};
        const std::uint64_t frames = timeline_frame_count(total, fps);
        make_good_file(out, fps, frames, muxed ? total : 0);
        const auto facts = probe_media(out);
        ASSERT_TRUE(facts.video);
        ASSERT_EQ(facts.video->frames, static_cast<std::int64_t>(frames));
        // More than a frame (and the millisecond of rounding) past the timeline.
        ASSERT_GT(facts.duration * 1000.0, static_cast<double>(total) + 1000.0 / fps + 1.0);
        const auto error = finished_file_error(out, finished_file_expectation(r));
        EXPECT_FALSE(error.has_value()) << *error;
      }
    }
  }
}

// The same files with a frame too many, or missing their sound, are not.
TEST(FinishedFileEdge, FilesBeyondTheEdgeAreDamaged) {
  TempDir dir{"finished-beyond"};
  const std::uint64_t total = 1010;
  for (double fps : {24.0, 60.0}) {
    SCOPED_TRACE(std::to_string(fps) + " fps");
    auto r = request(
        "muxed", dir / "x.mp4", total, {visual("still", "still", 0, total)}, {sound("s", "song", 0, total)},
        {asset("still", dir / "still.png", "image", 16, 16), asset("song", dir / "song.wav", "song", 0, 0, total)});
    r.job.ir.canvas = CompositionCanvasInput{16, 16, fps};
    const auto expected = finished_file_expectation(r);
    const std::uint64_t frames = timeline_frame_count(total, fps);
    const auto extra = dir / ("extra-" + std::to_string(static_cast<int>(fps)) + ".mp4");
    make_good_file(extra, fps, frames + 1, total);
    const auto silent = dir / ("silent-" + std::to_string(static_cast<int>(fps)) + ".mp4");
    make_good_file(silent, fps, frames, 0);
    // Whether the video is decoded or its packets only counted.
    for (const bool decode_video : {true, false}) {
      const ReadBackWay way{.decode_video = decode_video};
      EXPECT_TRUE(finished_file_error(extra, expected, nullptr, nullptr, way).has_value()) << decode_video;
      EXPECT_TRUE(finished_file_error(silent, expected, nullptr, nullptr, way).has_value()) << decode_video;
    }
  }
}

// A piece holds exactly its frames, read back without deblocking on one
// thread as the pool reads it beside the encodes, or whole: one short of
// them, or one more, is damaged.
TEST(FinishedFileEdge, APieceHoldsExactlyItsFrames) {
  TempDir dir{"finished-piece"};
  const auto piece = dir / "piece.mp4";
  ffmpeg_or_fail({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=60", "-frames:v", "37", "-c:v", "libx264", "-preset",
                  "ultrafast", "-pix_fmt", "yuv420p", "-an", piece.string()});
  for (const ReadBackWay& way : {ReadBackWay{}, ReadBackWay{.threads = 1, .deblock = false}}) {
    SCOPED_TRACE(way.deblock ? "whole" : "as the pool reads");
    EXPECT_FALSE(finished_file_error(piece, video_piece_expectation(37, 60.0), nullptr, nullptr, way));
    for (const std::uint64_t frames : {36u, 38u}) {
      const auto problem = finished_file_error(piece, video_piece_expectation(frames, 60.0), nullptr, nullptr, way);
      ASSERT_TRUE(problem) << frames;
      EXPECT_NE(problem->find("holds 37 video frames instead of " + std::to_string(frames)), std::string::npos)
          << *problem;
    }
  }
}

}  // namespace
}  // namespace tessavolta
