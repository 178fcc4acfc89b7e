// The progress of every step of an export moves while the step runs: the
// join of the pieces and the mux follow ffmpeg's progress lines within their
// bands, and the read-back of the finished file counts its frames from none
// to all. Also the read-back's report taken in line by line.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/finished_file_check.h"
#include "export/paths/pieces/piece_export.h"
#include "export/paths/single_pass.h"
#include "support/fixtures.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

// The read-back sends its messages under the phase "encode", so the phase cannot tell them from
// the encoding; this text does. It has to match what the export sends to the letter, or the
// read-back list stays empty and its size check fails.
constexpr const char* kFinalizing = "Finalizing export…";

// Keeps a copy of each progress message in order of arrival. The callback holds a pointer to this
// object, so the object must outlive the run. Pushes take the mutex, which keeps the list whole if
// messages come from more than one thread; the test reads the list only after the run has
// returned.
struct Recorded {
  std::mutex mutex;
  std::vector<ExportProgressPayload> messages;
  ExportProgressCallback callback() {
    return [this](const ExportProgressPayload& p) {
      std::lock_guard lock(mutex);
      messages.push_back(p);
    };
  }
};

bool is_read_back(const ExportProgressPayload& p) { return p.context.message && *p.context.message == kFinalizing; }

// Keeps the order of arrival, which the checks for rising percentages depend on. Read-back
// messages are left out even when the phase matches, so a step is judged by its own messages
// alone. A message without a phase matches no name.
std::vector<ExportProgressPayload> of_phase(const std::vector<ExportProgressPayload>& all, const std::string& phase) {
  std::vector<ExportProgressPayload> out;
  for (const auto& p : all) {
    if (p.context.phase == phase && !is_read_back(p)) out.push_back(p);
  }
  return out;
}

// The messages of one step rise from the start of its band to its end,
// never going back.
void expect_moves_through(const std::vector<ExportProgressPayload>& step, double from, double to, const char* what) {
  // Guards front() and back() below against an empty list. A failed ASSERT leaves only this
  // helper, so the calling test goes on to its other checks.
  ASSERT_GE(step.size(), 2U) << what << " sent no progress while it ran";
  EXPECT_DOUBLE_EQ(step.front().percent, from) << what;
  // Equal neighbours pass, since two messages may round to the same place. With the first message
  // at the start of the band, not falling also means never below it.
  for (std::size_t i = 1; i < step.size(); ++i) {
    EXPECT_GE(step[i].percent, step[i - 1].percent) << what << " went back at message " << i;
    EXPECT_LE(step[i].percent, to) << what;
  }
  // The last message need not reach the end of the band, only pass its middle: above 87.5 for a
  // join from 80 to 95, above 97.5 for a mux from 95 to 100.
  EXPECT_GT(step.back().percent, from + (to - from) / 2) << what << " stopped early";
}

struct Case {
  const char* name;
  const char* kind;
  bool pieces;
  // Empty for the single pass, which leaves that case with the read-back checks alone.
  std::vector<const char*> banded_phases;  // with their bands below
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExportProgress : public ::testing::TestWithParam<Case> {};

TEST_P(ExportProgress, EveryStepMovesWhileItRuns) {
  const Case& c = GetParam();
  TempDir media("progress-media");
  make_still(media / "a.png", 320, 180, {"0x404040"});
  make_still(media / "b.png", 320, 180, {"0xa0a0a0"});
  make_tone(media / "song.wav", 4.0);
  const std::uint64_t total = 3000;
  // Three segments of 1000 ms lie end to end and fill the 3000 ms exactly, with the picture
  // changing at each cut.
  std::vector<VideoSegmentInput> v{visual("c0", "a", 0, 1000), visual("c1", "b", 1000, 2000),
                                   visual("c2", "a", 2000, 3000)};
  std::vector<AudioSegmentInput> a;
  // Without a sound segment the song asset is still listed in the request, but nothing on the
  // timeline uses it.
  if (std::string(c.kind) == "muxed") a.push_back(sound("s", "song", 0, total));
  auto r = request(c.kind, media / "out.mp4", total, v, a,
                   {asset("a", media / "a.png", "image"), asset("b", media / "b.png", "image"),
                    asset("song", media / "song.wav", "song", 0, 0, 4000)});
  Recorded recorded;
  ExportSession session;
  const auto claim = session.claim();
  const ExportRunResult result = c.pieces ? run_piece_export(recorded.callback(), r, *claim)
                                          : run_single_pass_export(recorded.callback(), r, *claim);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  const auto& all = recorded.messages;

  for (const char* phase : c.banded_phases) {
    const std::string name(phase);
    if (name == "stitch") expect_moves_through(of_phase(all, name), 80.0, 95.0, "the join");
    if (name == "mux") expect_moves_through(of_phase(all, name), 95.0, 100.0, "the mux");
  }

  // The read-back comes last, from none of the frames to all of them.
  std::vector<ExportProgressPayload> read_back;
  for (const auto& p : all) {
    if (is_read_back(p)) read_back.push_back(p);
  }
  ASSERT_GE(read_back.size(), 2U) << "the read-back sent no progress";
  EXPECT_TRUE(is_read_back(all.back()));
  EXPECT_EQ(read_back.front().out_time_ms, 0U);
  EXPECT_EQ(read_back.back().out_time_ms, total);
  for (std::size_t i = 0; i < read_back.size(); ++i) {
    EXPECT_EQ(read_back[i].context.phase, std::optional<std::string>("encode"));
    EXPECT_EQ(read_back[i].total_duration_ms, total);
    // Stricter than the percentages above: a repeated time fails here, so each read-back message
    // has to report more than the one before.
    if (i > 0) {
      EXPECT_GT(read_back[i].out_time_ms, read_back[i - 1].out_time_ms) << "at message " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, ExportProgress,
                         ::testing::Values(Case{"pieces_muxed", "muxed", true, {"stitch", "mux"}},
                                           Case{"pieces_video_only", "video_only", true, {"stitch"}},
                                           Case{"single_pass", "muxed", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The report as ffprobe writes it, cut into chunks anywhere: only the video
// frames count, and the stream and format lines come out whole.
TEST(ReadBackLines, CountsVideoFramesAndKeepsTheRestAcrossChunks) {
  // Three lines count as video frames: the one with side data after its type, and the two plain
  // ones. The audio frame does not, nor does "videotape", which a mere prefix match would let
  // through. The audio stream has different values for its three counts, so a mix-up of fields
  // would show.
  const std::string text =
      "frame|media_type=video|side_data|\n\n"
      "frame|media_type=audio\n"
      "frame|media_type=video\n"
      "frame|media_type=videotape\n"
      "frame|media_type=video\n"
      "stream|codec_type=video|nb_frames=3|nb_read_frames=3|nb_read_packets=3\n"
      "stream|codec_type=audio|nb_frames=2|nb_read_frames=1|nb_read_packets=2\n"
      "format|duration=2.000000\n";
  // Chunks of 1 split every word and line end, chunks of 7 cut lines at shifting places, and the
  // last size hands over the whole text at once.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, text.size()}) {
    ReadBackLines lines;
    std::vector<std::uint64_t> grew;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      // The count is noted only when take() returns true, so the last entry shows that the final
      // growth was reported, not just counted. substr() shortens the last chunk when fewer
      // characters remain.
      if (lines.take(std::string_view(text).substr(at, chunk))) grew.push_back(lines.video_frames());
    }
    EXPECT_EQ(lines.video_frames(), 3U) << "chunks of " << chunk;
    EXPECT_FALSE(grew.empty());
    EXPECT_EQ(grew.back(), 3U);
    const nlohmann::json report = lines.report();
    // Must hold before the streams are indexed below, as reading past the end of a const JSON
    // array is undefined.
    ASSERT_EQ(report["streams"].size(), 2U) << "chunks of " << chunk;
    EXPECT_EQ(report["streams"][0]["codec_type"], "video");
    EXPECT_EQ(report["streams"][0]["nb_read_packets"], "3");
    EXPECT_EQ(report["streams"][1]["nb_read_frames"], "1");
    EXPECT_EQ(report["format"]["duration"], "2.000000");
  }
}

TEST(ReadBackLines, AnOverlongLineIsNoPartOfTheReport) {
  ReadBackLines lines;
  // The overlong line does end in a newline, so the format line after it starts afresh and must
  // still be taken in.
  lines.take("stream|codec_type=" + std::string(100000, 'x') + "\n");
  lines.take("format|duration=1.5\n");
  const nlohmann::json report = lines.report();
  EXPECT_TRUE(report["streams"].empty());
  EXPECT_EQ(report["format"]["duration"], "1.5");
}

}  // namespace
}  // namespace tessavolta
