/*
 * Checks how a command description becomes ffmpeg's argument list, and where its filter graph ends
 * up. ffmpeg_arguments gives the plain list, while prepare_ffmpeg_command also moves a graph that
 * is too long for the command line into a file. The prepared command owns that file, so it must
 * outlive any use of the path in its arguments. A file that can't be written comes back as an
 * error text.
 */
#include "export/tool/ffmpeg_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessavolta {
namespace {

using Args = std::vector<std::string>;

TEST(FfmpegCommand, EveryPartInItsPlace) {
  struct Case {
    const char* name;
    FfmpegCommand command;
    Args expected;
  };
  // Order matters because ffmpeg applies options to the next file named: each output's options
  // stand right before its path. The progress options also go before the output path.
  FfmpegCommand full;
  full.run_options = {"-filter_threads", "1"};
  full.inputs = {"-i", "a.mp4", "-i", "b.wav"};
  full.graph = "[0:v]null[v]";
  full.outputs = {{{"-map", "[v]", "-f", "mp4"}, "out.mp4"}};
  full.progress = true;
  FfmpegCommand probe;
  // This prelude has -nostdin where the default one has -y.
  probe.prelude = FfmpegCommand::Prelude::ReadOnly;
  probe.inputs = {"-i", "a.png", "-i", "b.png"};
  probe.outputs = {{{"-map", "0:v:0", "-f", "null"}, "-"}, {{"-map", "1:v:0", "-f", "null"}, "-"}};
  const Case cases[] = {
      {"full", full, {"-hide_banner", "-loglevel", "error", "-y",    "-filter_threads", "1",
                      "-i",           "a.mp4",     "-i",    "b.wav", "-filter_complex", "[0:v]null[v]",
                      "-map",         "[v]",       "-f",    "mp4",   "-progress",       "pipe:1",
                      "-nostats",     "out.mp4"}},
      {"read only, two outputs, no progress",
       probe,
       {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", "a.png", "-i", "b.png", "-map", "0:v:0", "-f", "null",
        "-", "-map", "1:v:0", "-f", "null", "-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ffmpeg_arguments(c.command), c.expected) << c.name;
}

TEST(FfmpegCommand, ALongGraphGoesInAFileOfTheGivenFolderAndGoesWithIt) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "ffmpeg-command-graph";
  std::filesystem::create_directories(folder);
  FfmpegCommand command;
  // One character past the limit, the shortest graph that goes into a file.
  command.graph = std::string(kLongestInlineFilterGraph + 1, 'n');
  command.graph_folder = folder;
  command.outputs = {{{}, "out.mp4"}};
  // Declared outside the block so that the path can still be checked once the prepared command is
  // destroyed.
  std::string path;
  {
    auto prepared = prepare_ffmpeg_command(command);
    ASSERT_TRUE(prepared) << prepared.error();
    ASSERT_TRUE(prepared->graph_file);
    path = prepared->graph_file->path();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
    const Args& args = prepared->args;
    const auto at = std::find(args.begin(), args.end(), "-filter_complex_script");
    ASSERT_NE(at, args.end());
    EXPECT_EQ(*(at + 1), path);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), command.graph);
  }
  // The block's end destroyed the prepared command, and the file went with it.
  EXPECT_FALSE(std::filesystem::exists(path));

  // Cutting one character leaves a graph of exactly the limit, which still goes inline.
  command.graph.resize(kLongestInlineFilterGraph);
  auto inline_graph = prepare_ffmpeg_command(command);
  ASSERT_TRUE(inline_graph);
  EXPECT_FALSE(inline_graph->graph_file);
  // The prelude fills indexes 0 to 3, and there are no run options or inputs, so the graph option
  // comes at 4.
  EXPECT_EQ(inline_graph->args[4], "-filter_complex");
  std::filesystem::remove_all(folder);
}

TEST(FfmpegCommand, AGraphFileThatCannotBeWrittenIsTheFailure) {
  FfmpegCommand command;
  command.graph = std::string(kLongestInlineFilterGraph + 1, 'n');
  command.graph_folder = "/nonexistent-folder-of-the-command-test";
  command.outputs = {{{}, "out.mp4"}};
  auto prepared = prepare_ffmpeg_command(command);
  ASSERT_FALSE(prepared);
  // A search with rfind from position 0 can match only at the start, so this tests the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(prepared.error().rfind("Failed to write the filter graph for ffmpeg: ", 0), 0u) << prepared.error();
}

}  // namespace
}  // namespace tessavolta
