/*
 * Checks how the output of a failed ffmpeg run becomes a text for the user. The input paths are
 * read from the command's arguments, and their order gives each one the number ffmpeg uses for it.
 * The tool's lines are then matched against that list to find the file to blame, and the final
 * text combines a plain message with the untouched details.
 */
#include "export/tool/tool_failure.h"

#include <gtest/gtest.h>

namespace tessavolta {
namespace {

using Paths = std::vector<std::string>;

TEST(ToolFailure, TheInputsAreTheArgumentsAfterEachInputOption) {
  // Values of other options are skipped, the file: prefix is dropped, and a last -i with nothing
  // after it adds no path.
  EXPECT_EQ(command_input_paths({"-f", "image2", "-i", "/p/a.jpg", "-ss", "1.5", "-i", "file:b c.mp4", "-i"}),
            (Paths{"/p/a.jpg", "b c.mp4"}));
  EXPECT_EQ(command_input_paths({"-loop", "1"}), Paths{});
}

TEST(ToolFailure, TheBlamedInputComesFromItsIndexOrItsPath) {
  const Paths inputs = {"/m/a.jpg", "/m/b.jpg", "/m/song.mp3"};
  struct Case {
    const char* name;
    std::string lines;
    std::optional<std::size_t> blamed;
  };
  // In stream #1:0 the first number is the input, so 1 means /m/b.jpg. An index beyond the list
  // blames nothing, and a path counts only where it begins the line. Other numbers, such as the 97
  // or the address in a prefix, are not taken for an index.
  const Case cases[] = {
      {"decoding", "[mjpeg @ 0x55d8b76ca200] bits 97 is invalid\nError while decoding stream #1:0: Invalid data\n", 1},
      {"format_after_eof", "Cannot determine format of input stream 2:0 after EOF\n", 2},
      {"newer_prefix", "[in#2/mp3 @ 0x1] Error during demuxing: I/O error\n", 2},
      {"decoder_prefix", "[vist#0:0/mjpeg @ 0x1] Decoding error: Invalid data\n", 0},
      {"path_line", "/m/b.jpg: Invalid data found when processing input\n", 1},
      {"index_past_the_inputs", "Error while decoding stream #7:0: Invalid data\n", std::nullopt},
      {"no_index", "[mjpeg @ 0x55d8b76ca200] bits 97 is invalid\nConversion failed!\n", std::nullopt},
      {"path_inside_a_line", "Output to /m/a.jpg: refused\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(blamed_input(c.lines, inputs), c.blamed) << c.name;
}

TEST(ToolFailure, TheMessageSaysWhatFailedAndTheDetailsKeepTheToolsText) {
  const Paths inputs = {"/m/a.jpg", "/m/photos/b.jpg"};
  struct Case {
    const char* name;
    std::string lines;
    std::string message_part;
  };
  // The disk_full lines also name stream #1:0, yet the full disk has to win over blaming that
  // input.
  const Case cases[] = {
      {"unreadable_file", "[mjpeg @ 0x55d8b76ca200] bits 97 is invalid\nError while decoding stream #1:0: x\n",
       "The export could not read “b.jpg” in /m/photos. The file may be damaged"},
      {"disk_full", "Error writing trailer: No space left on device\nError while decoding stream #1:0: x\n",
       "the disk is full"},
      {"killed", "ended by signal: 9 (SIGKILL)", "runs out of memory"},
      {"stalled", "stopped after no progress for 120 s", "made no progress"},
      {"unknown", "Conversion failed!\n", "The export failed while encoding."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bracketed job summary belongs in the details alone; the checks below keep it and the
    // decoder addresses out of the message.
    const std::string details = "[export kind=muxed video_segments=6 filter_complex_chars=0] ffmpeg exited: " + c.lines;
    const FailureText text = describe_tool_failure({inputs, c.lines, details});
    EXPECT_NE(text.message.find(c.message_part), std::string::npos) << text.message;
    EXPECT_EQ(text.message.find("[export"), std::string::npos) << text.message;
    EXPECT_EQ(text.message.find("@ 0x"), std::string::npos) << text.message;
    EXPECT_EQ(text.details, details);
  }
}

}  // namespace
}  // namespace tessavolta
