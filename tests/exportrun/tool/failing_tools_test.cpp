// Tools that fail with their usual error lines: the export's answer says
// in the user's words what failed and keeps the tools' lines apart.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "export/export.h"
#include "export/session.h"
#include "export/result.h"
#include "media/media_binary.h"
#include "support/fixtures.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;
namespace fs = std::filesystem;

// Redirects one tool variable for a scope and removes it at the end, without restoring an earlier
// value. Copying is deleted because the copy's destructor would remove the variable while the
// first object still counts on it.
class ScopedTool {
 public:
  ScopedTool(const char* variable, const fs::path& program) : variable_(variable) {
    ::setenv(variable_, program.c_str(), 1);
  }
  ~ScopedTool() { ::unsetenv(variable_); }
  ScopedTool(const ScopedTool&) = delete;
  ScopedTool& operator=(const ScopedTool&) = delete;

 private:
  // Holds the pointer and not a copy of the name, so the name must outlive the object; the tests
  // pass constants.
  const char* variable_;
};

void write_script(const fs::path& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text is on disk and the
  // file is no longer open for writing when the script is run.
  std::ofstream(path) << text;
  // Replaces the mode with read, write and execute for the owner; without the execute bit the
  // script could not be started.
  fs::permissions(path, fs::perms::owner_all);
}

TEST(FailingEncoder, TheAnswerNamesTheFileAndTheDetailsHoldTheToolsLines) {
  ExportSession session;
  TempDir dir("failing-encoder");
  make_tone(dir / "first.wav", 1.0);
  make_tone(dir / "second.wav", 1.0);
  const auto assets = std::vector<ExportAssetInput>{asset("s1", dir / "first.wav", "song", 0, 0, 1000),
                                                    asset("s2", dir / "second.wav", "song", 0, 0, 1000)};
  // "#1:0" is stream 0 of input 1, counted from 0. With two songs that is second.wav, the name the
  // message must show.
  const std::string lines =
      "[mjpeg @ 0x55d8b76ca200] bits 97 is invalid\n"
      "Error while decoding stream #1:0: Invalid data found when processing input\n";
  const fs::path tool = dir / "ffmpeg-failing";
  // Fails whatever its arguments are, after writing the lines to the error stream. They are the
  // printf format, so a percent sign or a quote in them would change the output.
  write_script(tool, "#!/bin/sh\nprintf '" + lines + "' >&2\nexit 1\n");
  const ScopedTool env(kFfmpegPathVariable, tool);
  const auto result = run_export_blocking(session,
                                          request("audio_only", dir / "out.wav", 2000, {},
                                                  {sound("a1", "s1", 0, 1000), sound("a2", "s2", 1000, 2000)}, assets),
                                          nullptr);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
  const std::string& message = result.failure().message;
  EXPECT_NE(message.find("“second.wav” in " + dir.str()), std::string::npos) << message;
  EXPECT_EQ(message.find("first.wav"), std::string::npos) << message;
  EXPECT_EQ(message.find("[export kind="), std::string::npos) << message;
  EXPECT_EQ(message.find("@ 0x"), std::string::npos) << message;
  const std::string& details = result.failure().details;
  EXPECT_EQ(details.rfind("[export kind=audio_only ", 0), 0u) << details;
  EXPECT_NE(details.find("ffmpeg exited with status 1: " + lines), std::string::npos) << details;
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

TEST(FailingReadBack, TheAnswerSaysTheFileWasNotKeptAndTheDetailsHoldTheToolsLines) {
  ExportSession session;
  // The encoder is left alone in this test, so a real output file is written before the read-back
  // fails.
  TempDir dir("failing-read-back");
  make_tone(dir / "song.wav", 1.0);
  const std::string line = "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5600] moov atom not found";
  // Only the read-back of the finished file fails.
  const fs::path tool = dir / "ffprobe-failing";
  // "$*" joins the arguments into one text for the pattern, so the one option picks the call that
  // fails. Other calls go to the ffprobe found on PATH, and "$@" passes their arguments on one by
  // one, which keeps paths with spaces whole.
  write_script(tool, "#!/bin/sh\ncase \"$*\" in *-count_packets*) echo '" + line +
                         "' >&2; exit 1;; esac\nexec ffprobe \"$@\"\n");
  const ScopedTool env(kFfprobePathVariable, tool);
  const auto result = run_export_blocking(session,
                                          request("audio_only", dir / "out.wav", 1000, {}, {sound("a1", "s", 0, 1000)},
                                                  {asset("s", dir / "song.wav", "song", 0, 0, 1000)}),
                                          nullptr);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
  EXPECT_EQ(result.failure().message.rfind("The finished file could not be read back whole, so it was not kept.", 0),
            0u)
      << result.failure().message;
  EXPECT_EQ(result.failure().message.find("@ 0x"), std::string::npos) << result.failure().message;
  EXPECT_NE(result.failure().details.find(line), std::string::npos) << result.failure().details;
  // The encode had finished by then, so this checks that the output was taken away again and not
  // just never written.
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

}  // namespace
}  // namespace tessavolta
