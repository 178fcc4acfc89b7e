/*
 * Runs the dispatch tool on command calls and checks its exit code and printed JSON lines:
 * progress messages and then a reply, or a single rejection.
 */
#include <gtest/gtest.h>

#include "support/dispatch_tool.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

TEST(DispatchTool, PrintsProgressThenTheReply) {
  testing::TempDir dir;
  const std::string song = dir.file("song.wav");
  testing::make_song(song, 0.5);
  // The first item is an object, the second a two-element array: nlohmann turns braces into an
  // object only when every element is itself a pair led by a string.
  const nlohmann::json args = {{"items", {{{"path", song}, {"kind", "song"}}, {dir.file("gone.wav"), "song"}}},
                               {"onProgress", "progress"}};
  const testing::ToolRun run = testing::run_dispatch_tool({"probe_media_batch", args.dump()});
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0]["progress"]["index"], 0);
  EXPECT_EQ(run.lines[0]["progress"]["result"]["data"]["durationMs"], 500);
  // A missing file fails only its own item: the call still replies, with an entry for each of the
  // two.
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
    const testing::ToolRun run = testing::run_dispatch_tool(args);
    EXPECT_EQ(run.exit_code, 2) << args[0];
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_TRUE(run.lines[0]["rejected"].is_string());
  }
}

}  // namespace
}  // namespace tessavolta
