// A team shares the rows of one frame: every row is drawn once, by one
// member, and a frame drawn by a team is the same to the byte as the one
// the caller draws alone.

#include "export/draw/row_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "export/draw/frame_blend.h"
#include "export/draw/move_render.h"

namespace tessavolta {
namespace {

TEST(RowTeam, DrawsEveryRowOnceWhateverTheCountAndTheTeam) {
  for (unsigned helpers : {0u, 1u, 3u}) {
    RowTeam team(helpers);
    for (std::uint32_t count : {0u, 1u, 2u, 3u, 7u, 1080u}) {
      std::vector<std::atomic<int>> drawn(count);
      std::vector<std::atomic<int>> by_member(team.members());
      // Twice over, as a feed splits every frame.
      for (int round = 0; round < 2; ++round) {
        split_rows(&team, count, [&](std::uint32_t begin, std::uint32_t end, unsigned member) {
          ASSERT_LT(member, team.members());
          for (std::uint32_t r = begin; r < end; ++r) drawn[r].fetch_add(1);
          if (end > begin) by_member[member].fetch_add(1);
        });
      }
      for (std::uint32_t r = 0; r < count; ++r) EXPECT_EQ(drawn[r].load(), 2) << helpers << " helpers, row " << r;
      if (count >= team.members()) {
        for (auto& m : by_member) EXPECT_EQ(m.load(), 2) << helpers << " helpers, " << count << " rows";
      }
    }
  }
}

TEST(RowTeam, HelpersFollowTheFramesPixels) {
  EXPECT_EQ(row_helpers_for(1280, 720), 0u);
  EXPECT_EQ(row_helpers_for(1920, 1080), 0u);
  EXPECT_EQ(row_helpers_for(2560, 1440), 1u);
  EXPECT_EQ(row_helpers_for(3840, 2160), 3u);
  EXPECT_EQ(row_helpers_for(7680, 4320), 3u);
}

Yuv420 noise(std::uint32_t w, std::uint32_t h, unsigned seed) {
  std::mt19937 random(seed);
  Yuv420 f{w, h, std::vector<std::uint8_t>(Yuv420::bytes(w, h))};
  for (auto& sample : f.data) sample = static_cast<std::uint8_t>(16 + random() % 220);
  return f;
}

// A landscape photo zoomed in and a portrait one zoomed out (black bars
// beside it, black around it), on a canvas whose chroma rows are odd.
TEST(RowTeam, AMovedFrameAndADissolveAreTheCallersToTheByte) {
  constexpr std::uint32_t kW = 322, kH = 182;
  struct Photo {
    std::uint32_t w, h;
    KenBurnsParamsInput move;
  };
  const Photo photos[] = {{1600, 900, {{1.0, 0.5, 0.5}, {1.3, 0.4, 0.6}, "linear"}},
                          {900, 1600, {{1.0, 0.5, 0.5}, {0.7, 0.5, 0.5}, "linear"}}};
  RowTeam team(3);
  for (const Photo& photo : photos) {
    VideoSegmentInput seg;
    seg.clip_id = "c";
    seg.asset_id = "a";
    seg.timeline_end_ms = 2000;
    seg.transform.mode = "kenBurns";
    seg.transform.ken_burns = photo.move;
    ExportAssetInput asset;
    asset.asset_id = "a";
    asset.kind = "image";
    asset.path = "photo.jpg";
    asset.width = photo.w;
    asset.height = photo.h;
    const SegmentFrames frames = whole_segment_frames(30.0, 2.0);
    const MovePlan plan = plan_move(seg, asset, kW, kH, 30.0, 2.0, frames);
    const MovePicture picture = prepare_move_picture(noise(plan.work_w, plan.work_h, photo.w));
    MoveScratch alone_scratch, team_scratch;
    Yuv420 alone, together;
    for (std::uint64_t i : {std::uint64_t{0}, frames.count / 2, frames.count - 1}) {
      render_move_frame(picture, plan, i, alone, alone_scratch);
      render_move_frame(picture, plan, i, together, team_scratch, &team);
      ASSERT_EQ(alone.data, together.data) << photo.w << "×" << photo.h << " frame " << i;
    }
    const Yuv420 after = noise(kW, kH, 7);
    Yuv420 blended_alone = alone, blended_together = alone;
    blend_frames(blended_alone, after, "fade", 3, 10);
    blend_frames(blended_together, after, "fade", 3, 10, &team);
    EXPECT_EQ(blended_alone.data, blended_together.data);
  }
}

}  // namespace
}  // namespace tessavolta
