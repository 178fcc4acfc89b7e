// Where the timeline is cut into pieces: only where one clip is alone on
// screen, never inside a blend, no piece shorter than the minimum, long
// pieces cut again inside their first clip's own stretch; anywhere, blends
// included, among clips this process draws.

#include <gtest/gtest.h>

#include "export/paths/pieces/piece_plan.h"

namespace tessavolta {
namespace {

// Clips as [first, end) with the frames they share with the next one.
std::vector<ClipFrames> clips(std::initializer_list<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> list) {
  std::vector<ClipFrames> out;
  for (const auto& [first, end, overlap] : list) out.push_back({first, end, overlap, "fade"});
  return out;
}

struct PlanCase {
  const char* name;
  std::vector<ClipFrames> clips;
  std::uint64_t min_frames;
  std::uint64_t max_frames;
  std::vector<std::uint64_t> starts;  // the pieces' first frames
  std::vector<bool> drawn = {};       // the clips drawn here, blends included
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

const PlanCase kCases[] = {
    {"one_piece_per_clip", clips({{0, 150, 15}, {135, 285, 15}, {270, 420, 0}}), 30, 0, {0, 150, 285}},
    {"long_pieces_cut_again",
     clips({{0, 150, 15}, {135, 285, 15}, {270, 420, 0}}),
     30,
     60,
     {0, 50, 100, 150, 195, 240, 285, 330, 375}},
    // The middle clip cannot hold its two blends apart: no cut at its start.
    {"short_clip_takes_no_cut", clips({{0, 100, 20}, {80, 110, 20}, {90, 200, 0}}), 10, 0, {0, 110}},
    // A cut that would leave a piece shorter than the minimum is skipped.
    {"short_pieces_merged", clips({{0, 20, 0}, {20, 40, 0}, {40, 200, 0}}), 30, 0, {0, 40}},
    // The extra cuts stop where the clip's blend into the next one starts.
    {"extra_cuts_stay_out_of_blends", clips({{0, 100, 60}, {40, 200, 0}}), 10, 30, {0, 25, 100, 125, 150, 175}},
    {"one_clip_cut_in_parts", clips({{0, 300, 0}}), 30, 100, {0, 100, 200}},
    // Every clip shorter than its two blends: none is ever alone on screen.
    {"short_clips_drawn_cut_inside_blends",
     clips({{0, 54, 30}, {24, 78, 30}, {48, 102, 30}, {72, 126, 0}}),
     10,
     40,
     {0, 34, 68, 102},
     {true, true, true, true}},
    {"short_clips_with_one_from_the_graph_keep_their_blends_whole",
     clips({{0, 54, 30}, {24, 78, 30}, {48, 102, 30}, {72, 126, 0}}),
     10,
     40,
     {0, 102},
     {true, false, true, true}},
    // Only the piece whose clips are all drawn is cut inside its blends.
    {"drawn_stretch_cut_anywhere_the_graphs_only_where_alone",
     clips({{0, 100, 60}, {40, 200, 0}, {200, 260, 30}, {230, 330, 0}}),
     10,
     30,
     {0, 25, 100, 125, 150, 175, 200, 230, 260, 284, 308},
     {false, false, true, true}},
};

class PiecePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PiecePlan, CutsOnlyWhereNoBlendOfTheGraphIsSplit) {
  const PlanCase& c = GetParam();
  const std::uint64_t end = c.clips.back().end;
  const std::vector<Piece> pieces = plan_pieces(c.clips, c.min_frames, end, c.max_frames, c.drawn);
  std::vector<std::uint64_t> starts;
  for (const Piece& p : pieces) starts.push_back(p.first);
  EXPECT_EQ(starts, c.starts);

  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces.front().first, 0u);
  EXPECT_EQ(pieces.back().end, end);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    if (k + 1 < pieces.size()) {
      EXPECT_EQ(p.end, pieces[k + 1].first) << "piece " << k;
    }
    if (pieces.size() > 1) {
      EXPECT_GE(p.end - p.first, c.min_frames) << "piece " << k;
    }
    if (p.first > 0) {
      // No blend runs across the cut, unless this process draws both of its
      // clips: every other blend's frames are on one side.
      for (std::size_t i = 0; i + 1 < c.clips.size(); ++i) {
        if (i + 1 < c.drawn.size() && c.drawn[i] && c.drawn[i + 1]) continue;
        const std::uint64_t blend_from = c.clips[i + 1].first, blend_to = c.clips[i].end;
        EXPECT_FALSE(blend_from < p.first && p.first < blend_to) << "piece " << k << " cuts blend " << i;
      }
    }
    // The piece names exactly the clips with frames in it.
    for (std::size_t i = 0; i < c.clips.size(); ++i) {
      const bool inside = c.clips[i].first < p.end && c.clips[i].end > p.first;
      EXPECT_EQ(inside, p.first_clip <= i && i <= p.last_clip) << "piece " << k << " clip " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PiecePlan, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Drawn jobs are cut for their encoders: one piece each, or two rounds
// where the second round's pieces still last `round_frames`, the second
// shorter than the first; never a piece of its own left for one encoder.
TEST(DrawnPiecePlan, OneOrTwoRoundsOfAPieceForEveryEncoder) {
  struct Case {
    const char* name;
    std::uint64_t end;
    std::size_t encoders;
    std::vector<std::uint64_t> starts;
  };
  // Forty clips of 36 frames overlapping by 12, as short clips between
  // blends are: the cuts fall inside blends.
  std::vector<ClipFrames> short_clips;
  for (std::uint64_t i = 0; i < 60; ++i) short_clips.push_back({i * 24, i * 24 + 36, 12, "fade"});
  const Case cases[] = {
      {"two_rounds", 990, 2, {0, 297, 594, 792}},
      {"two_rounds_last_takes_the_rest", 1001, 2, {0, 300, 600, 800}},
      {"three_encoders", 1440, 3, {0, 288, 576, 864, 1056, 1248}},
      {"one_round_when_the_second_would_be_short", 600, 2, {0, 300}},
      {"fewer_pieces_than_encoders_when_short", 200, 4, {0, 66, 132}},
      {"one_piece", 90, 4, {0}},
  };
  for (const Case& c : cases) {
    const std::vector<Piece> pieces = plan_drawn_pieces(short_clips, c.end, c.encoders, 180, 60);
    std::vector<std::uint64_t> starts;
    for (const Piece& p : pieces) starts.push_back(p.first);
    EXPECT_EQ(starts, c.starts) << c.name;
    ASSERT_FALSE(pieces.empty()) << c.name;
    EXPECT_EQ(pieces.back().end, c.end) << c.name;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (k + 1 < pieces.size()) {
        EXPECT_EQ(pieces[k].end, pieces[k + 1].first) << c.name << " piece " << k;
      }
      for (std::size_t i = 0; i < short_clips.size(); ++i) {
        const bool inside = short_clips[i].first < pieces[k].end && short_clips[i].end > pieces[k].first;
        EXPECT_EQ(inside, pieces[k].first_clip <= i && i <= pieces[k].last_clip) << c.name << " piece " << k;
      }
    }
  }
}

}  // namespace
}  // namespace tessavolta
