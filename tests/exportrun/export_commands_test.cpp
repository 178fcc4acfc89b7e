// run_export and cancel_export through the dispatcher's command-line tool:
// progress lines in order, then the reply.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "process/child_process.h"
#include "support/temp_dir.h"
#include "support/dispatch_tool.h"
#include "support/fixtures.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

// Builds a complete request but writes no files, so a test that expects success has to make
// photo.png and song.wav in `dir` first. The clips run 0–1000 and 700–1700 ms: they overlap by the
// 300 ms of the dissolve, and the timeline ends at 1700.
nlohmann::json muxed_request(const TempDir& dir) {
  auto still = [](const char* id, const char* clip, int start, int end) {
    return nlohmann::json{{"clipId", clip},
                          {"assetId", id},
                          {"timelineStartMs", start},
                          {"timelineEndMs", end},
                          {"transform",
                           {{"mode", "kenBurns"},
                            {"kenBurns",
                             {{"from", {{"scale", 1.0}, {"panX", 0.5}, {"panY", 0.5}}},
                              {"to", {{"scale", 1.3}, {"panX", 0.4}, {"panY", 0.6}}},
                              {"easing", "linear"},
                              {"direction", "in"}}}}},
                          {"transitionOut", {{"type", "dissolve"}, {"durationMs", 300}}}};
  };
  nlohmann::json song = {{"clipId", "s"},
                         {"assetId", "song"},
                         {"timelineStartMs", 0},
                         {"timelineEndMs", 1700},
                         {"audioParams", {{"fadeInMs", 100}, {"fadeOutMs", 200}}}};
  // The single song is wrapped with an explicit array call because a brace list around one json
  // value can also be read as a plain copy of that value.
  nlohmann::json ir = {{"totalDurationMs", 1700},
                       {"canvas", {{"width", 320}, {"height", 180}, {"fps", 30}}},
                       {"videoSegments", {still("p", "c1", 0, 1000), still("p", "c2", 700, 1700)}},
                       {"audioSegments", nlohmann::json::array({song})}};
  // Nothing here creates "out dir", so the tests below can take its absence as proof that no
  // output was prepared.
  nlohmann::json job = {{"kind", "muxed"}, {"outputPath", (dir / "out dir" / "film.mp4").string()}, {"ir", ir}};
  nlohmann::json photo = {
      {"assetId", "p"}, {"path", (dir / "photo.png").string()}, {"kind", "image"}, {"width", 400}, {"height", 300}};
  nlohmann::json music = {
      {"assetId", "song"}, {"path", (dir / "song.wav").string()}, {"kind", "song"}, {"durationMs", 3000}};
  return {{"job", job}, {"assets", {photo, music}}};
}

TEST(ExportCommands, RunExportSendsProgressThenTheReply) {
  TempDir dir("dispatch");
  make_still(dir / "photo.png", 400, 300, {"orange"});
  make_tone(dir / "song.wav", 3.0);
  const nlohmann::json args = {{"request", muxed_request(dir)}, {"onProgress", "progress"}};
  const ToolRun run = run_dispatch_tool({"run_export", args.dump()});
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_GE(run.lines.size(), 2u);
  // Starts below zero so that a first message at 0 percent passes the ordering check.
  double last = -1;
  // The last line is the reply, so the loop stops one short of it. The size check above guarantees
  // at least one progress line to look at.
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
    const auto& p = run.lines[i]["progress"];
    ASSERT_TRUE(p.is_object()) << run.lines[i];
    EXPECT_GE(p["percent"].get<double>(), last);
    last = p["percent"].get<double>();
    EXPECT_EQ(p["phase"], "encode");
    EXPECT_EQ(p["totalDurationMs"], 1700);
  }
  const auto& reply = run.lines.back()["reply"];
  ASSERT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["data"]["outputPath"], (dir / "out dir" / "film.mp4").string());
  // A frame at 30 fps lasts 33.3 ms, so 34 lets the reported length be off by one frame.
  EXPECT_NEAR(reply["data"]["durationMs"].get<double>(), 1700, 34);
  // 1700 ms at 30 fps is 51 frames; the two clips laid end to end without their overlap would give
  // 60.
  EXPECT_EQ(probe_media(dir / "out dir" / "film.mp4").video->frames, 51);
}

TEST(ExportCommands, CancelWithNothingRunning) {
  const ToolRun run = run_dispatch_tool({"cancel_export", "{}"});
  // An error reply still counts as an answer, so the tool exits with 0. The next test shows the
  // other outcome, a rejected call, which exits with 2.
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0]["reply"],
            (nlohmann::json{{"status", "error"},
                            {"data", {{"code", "invalid_input"}, {"message", "No export is currently running."}}}}));
}

TEST(ExportCommands, UndecodableCallsAreRejectedAndNothingStarts) {
  TempDir dir("dispatch-bad");
  auto bad = muxed_request(dir);
  bad["job"]["ir"]["totalDurationMs"] = 2.5;
  // The first call lacks onProgress; the second has it but carries the fractional duration. No
  // media files are made, because decoding has to fail before they matter.
  for (const auto& args : {nlohmann::json{{"request", muxed_request(dir)}},
                           nlohmann::json{{"request", bad}, {"onProgress", "progress"}}}) {
    const ToolRun run = run_dispatch_tool({"run_export", args.dump()});
    EXPECT_EQ(run.exit_code, 2);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_TRUE(run.lines[0]["rejected"].is_string());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out dir"));
}

// Drops each message and reports it as sent; the test that uses it looks only at the reply.
class NoChannel : public ProgressChannel {
 public:
  bool send(const nlohmann::json&) override { return true; }
};

// run_export in this process, as a host that checks paths calls it.
nlohmann::json run_export_checked(const nlohmann::json& request, PathCheck check) {
  // The answer may arrive on another thread, so a promise carries it and get() waits for it.
  // Exactly one of resolve and reject has to fire, and only once: a second set_value would throw,
  // and none at all would leave get() waiting.
  std::promise<nlohmann::json> answered;
  CommandCall call;
  call.name = "run_export";
  call.args = {{"request", request}, {"onProgress", "progress"}};
  call.open_channel = [](const nlohmann::json&) -> std::shared_ptr<ProgressChannel> {
    return std::make_shared<NoChannel>();
  };
  call.check_path = std::move(check);
  call.resolve = [&answered](nlohmann::json reply) { answered.set_value(std::move(reply)); };
  // A rejection comes back through the same promise under its own key, so it can never equal the
  // error reply that the caller compares with.
  call.reject = [&answered](std::string message) { answered.set_value({{"rejected", message}}); };
  CommandServices services;
  EXPECT_TRUE(dispatch_command(services, std::move(call)));
  return answered.get_future().get();
}

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// catches a deleted file.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ExportCommands, PathsTheHostRefusesEndTheExportBeforeAnythingIsWritten) {
  TempDir dir("dispatch-refused");
  make_still(dir / "photo.png", 400, 300, {"orange"});
  make_tone(dir / "song.wav", 3.0);
  const std::filesystem::path victim = dir / "precious-notes.txt";
  { std::ofstream(victim) << "keep me"; }
  const std::string photo = (dir / "photo.png").string();

  struct Case {
    const char* what;
    std::string output;
    std::function<std::optional<std::string>(const std::string&, PathUse)> check;
    std::string message;
  } cases[] = {
      {"an output the user never chose", victim.string(),
       [&](const std::string& path, PathUse use) -> std::optional<std::string> {
         // Returning a text refuses the path, and that text must reach the reply word for word;
         // nullopt lets the path pass.
         if (use == PathUse::Write) return "Not allowed to write " + path;
         return std::nullopt;
       },
       "Not allowed to write " + victim.string()},
      {"a media file outside the scope", (dir / "out dir" / "film.mp4").string(),
       [&](const std::string& path, PathUse use) -> std::optional<std::string> {
         // Writing is allowed here and only the photo is refused, so "out dir" would appear if the
         // output were prepared before the media paths were checked.
         if (use == PathUse::Read && path == photo) return "Not allowed to read " + path;
         return std::nullopt;
       },
       "Not allowed to read " + photo},
  };
  for (const auto& c : cases) {
    nlohmann::json request = muxed_request(dir);
    request["job"]["outputPath"] = c.output;
    const nlohmann::json reply = run_export_checked(request, c.check);
    EXPECT_EQ(reply,
              (nlohmann::json{{"status", "error"}, {"data", {{"code", "invalid_input"}, {"message", c.message}}}}))
        << c.what;
    EXPECT_EQ(contents(victim), "keep me") << c.what;
    EXPECT_FALSE(std::filesystem::exists(victim.string() + ".partial")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "out dir")) << c.what;
  }
}

}  // namespace
}  // namespace tessavolta
