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
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

class FinishedFile : public ::testing::TestWithParam<Path> {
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
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        const auto result = GetParam().run(timeline(kind, out, total, fps), cancel);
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

INSTANTIATE_TEST_SUITE_P(All, FinishedFile, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessavolta
