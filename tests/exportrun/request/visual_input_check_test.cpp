// The decode of every picture before an export: its runs are cut by what
// their pictures cost, and JPEGs are decoded at their smallest.

#include "export/request/visual_input_check.h"

#include <gtest/gtest.h>

#include <memory>

#include "process/tool_trace.h"
#include "support/environment.h"
#include "support/media_tools.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

namespace t = tessavolta::testing;

// Takes each traced command from its "] run: " mark to the end of the line. If the last line has
// no newline, end is npos: substr takes the rest, and the next find from npos ends the loop.
std::vector<std::string> run_lines(const std::string& trace) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while ((at = trace.find("] run: ", at)) != std::string::npos) {
    const std::size_t end = trace.find('\n', at);
    lines.push_back(trace.substr(at, end - at));
    at = end;
  }
  return lines;
}

// Counts the -i options, one for each picture of the run. The spaces on both sides keep longer
// options and parts of file names from matching.
std::size_t inputs_of(const std::string& line) {
  std::size_t inputs = 0;
  for (std::size_t i = line.find(" -i "); i != std::string::npos; i = line.find(" -i ", i + 1)) ++inputs;
  return inputs;
}

struct Show {
  RunExportRequest request;
  std::uint64_t one_cost = 0;  // of one of its pictures
};

// Four photos of one colour, the first a JPEG.
Show four_photos(const t::TempDir& dir) {
  std::vector<VideoSegmentInput> clips;
  std::vector<ExportAssetInput> assets;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "p" + std::to_string(i) + (i == 0 ? ".jpg" : ".png");
    t::make_still(dir.file(name), 1000, 1000, {t::grey(50 * i)});
    assets.push_back(t::asset("a" + std::to_string(i), dir.file(name), "image", 1000, 1000));
    clips.push_back(t::visual("c" + std::to_string(i), "a" + std::to_string(i), static_cast<std::uint64_t>(i) * 1000,
                              static_cast<std::uint64_t>(i + 1) * 1000));
  }
  Show show{t::request("video_only", dir.file("out.mp4"), 4000, clips, {}, assets), 0};
  // Measured only now because the file has to exist. The three PNGs have the same size in pixels,
  // so p1.png stands for all of them; 0 asks for the cost without reduction.
  show.one_cost = picture_file_cost_bytes(dir.file("p1.png"), 0);
  return show;
}

TEST(VisualInputCheck, RunsAreCutSoThatTheirPicturesFitTheBudget) {
  const t::TempDir dir;
  const Show show = four_photos(dir);
  const struct {
    std::uint64_t budget;
    std::vector<std::size_t> runs;
  } cases[] = {
      {kPictureRunBaseBytes + 4 * show.one_cost, {4}},
      // The reduced JPEG costs next to nothing: it shares the first run.
      {kPictureRunBaseBytes + show.one_cost + show.one_cost / 2, {2, 1, 1}},
      {kPictureRunBaseBytes + show.one_cost / 2, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    // With room for one and a half pictures, the JPEG and one PNG share a run, and the other two
    // PNGs go alone. With room for only half a picture, each still gets a run of its own instead
    // of being refused.
    CostGate gate(c.budget);
    // The runs are read back from the trace on stderr, so the variable must be set and the capture
    // started before the check.
    const t::ScopedEnv trace(kDebugToolsVariable, "1");
    ::testing::internal::CaptureStderr();
    const auto answer = check_visual_inputs(show.request, std::make_shared<std::atomic<bool>>(false), gate);
    const std::vector<std::string> lines = run_lines(::testing::internal::GetCapturedStderr());
    EXPECT_FALSE(answer.has_value()) << (answer ? answer->failure().message : "");
    std::vector<std::size_t> runs;
    for (const auto& line : lines) runs.push_back(inputs_of(line));
    EXPECT_EQ(runs, c.runs);
    ASSERT_FALSE(lines.empty());
    // ffmpeg applies these options to the input that follows, so they must stand before its -i.
    // -lowres 3 decodes at an eighth of each side, and pattern_type none keeps the file name from
    // being read as a pattern.
    EXPECT_NE(lines[0].find(" -lowres 3 -f image2 -pattern_type none -i " + dir.file("p0.jpg")), std::string::npos)
        << lines[0];
  }
}

TEST(VisualInputCheck, OnlyJpegStillsAreDecodedReduced) {
  const t::TempDir dir;
  const Show show = four_photos(dir);
  const auto inputs = visual_probe_inputs(show.request);
  ASSERT_EQ(inputs.size(), 4u);
  // The inputs come in clip order, so index 0 is p0.jpg.
  EXPECT_EQ(inputs[0].reduction, kLargestPictureReduction);
  for (std::size_t i = 1; i < inputs.size(); ++i) EXPECT_EQ(inputs[i].reduction, 0) << inputs[i].path;
}

}  // namespace
}  // namespace tessavolta
