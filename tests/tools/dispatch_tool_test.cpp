#include <gtest/gtest.h>

#include <sstream>

#include "process/child_process.h"
#include "support/media_fixture.h"

namespace tessavolta {
namespace {

struct ToolRun {
  int exit_code = -1;
  std::vector<nlohmann::json> lines;
};

ToolRun run_tool(const std::vector<std::string>& args) {
  ToolRun result;
  const auto run = run_process(TESSAVOLTA_DISPATCH_TOOL, args);
  if (!run) return result;
  result.exit_code = run->status.exited ? run->status.code : -1;
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) result.lines.push_back(nlohmann::json::parse(line));
  return result;
}

TEST(DispatchTool, PrintsProgressThenTheReply) {
  testing::TempDir dir;
  const std::string song = dir.file("song.wav");
  testing::make_song(song, 0.5);
  const nlohmann::json args = {{"items", {{{"path", song}, {"kind", "song"}}, {dir.file("gone.wav"), "song"}}},
                               {"onProgress", "progress"}};
  const ToolRun run = run_tool({"probe_media_batch", args.dump()});
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0]["progress"]["index"], 0);
  EXPECT_EQ(run.lines[0]["progress"]["result"]["data"]["durationMs"], 500);
  EXPECT_EQ(run.lines[1]["progress"]["result"]["data"]["code"], "not_found");
  ASSERT_TRUE(run.lines[2].contains("reply"));
  EXPECT_EQ(run.lines[2]["reply"].size(), 2u);
}

TEST(DispatchTool, RejectedCallsExitWithTwo) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"extract_preview_frame", R"({"path":"/x","seekSec":"1"})"},
           {"probe_media_batch", R"({"items":[]})"},
           {"no_such_command", "{}"},
       }) {
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.exit_code, 2) << args[0];
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_TRUE(run.lines[0]["rejected"].is_string());
  }
}

}  // namespace
}  // namespace tessavolta
