// An encoder that fails with its usual error lines: the export's answer
// names the file in the user's words and keeps the tool's lines apart.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "export/export.h"
#include "export/result.h"
#include "media/media_binary.h"
#include "support/fixtures.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;
namespace fs = std::filesystem;

// Sets the variable for as long as the object lives. The environment belongs to the whole process,
// and the destructor removes the variable without bringing back an earlier value, so two of these
// must not overlap.
class ScopedFfmpeg {
 public:
  explicit ScopedFfmpeg(const fs::path& program) { ::setenv(kFfmpegPathVariable, program.c_str(), 1); }
  ~ScopedFfmpeg() { ::unsetenv(kFfmpegPathVariable); }
};

TEST(FailingEncoder, TheAnswerNamesTheFileAndTheDetailsHoldTheToolsLines) {
  TempDir dir("failing-encoder");
  make_tone(dir / "first.wav", 1.0);
  make_tone(dir / "second.wav", 1.0);
  make_still(dir / "photo.png", 320, 180, {"green"});
  const auto assets = std::vector<ExportAssetInput>{asset("s1", dir / "first.wav", "song", 0, 0, 1000),
                                                    asset("s2", dir / "second.wav", "song", 0, 0, 1000),
                                                    asset("p", dir / "photo.png", "image")};
  // Inputs are counted from 0, so "#1:0" points at the second input. That is how the answer can be
  // expected to name second.wav and not first.wav.
  const std::string lines =
      "[mjpeg @ 0x55d8b76ca200] bits 97 is invalid\n"
      "Error while decoding stream #1:0: Invalid data found when processing input\n";
  // The pictures' check before a video export passes; every encode fails.
  const fs::path tool = dir / "ffmpeg-failing";
  {
    // The inner scope closes the stream before the script is run: until then text may sit in the
    // buffer, and Linux refuses to execute a file that is open for writing.
    std::ofstream script(tool);
    // The lines become the format of a single-quoted printf, so they must hold no quote, percent
    // sign or backslash. Their newlines stand in the script as real line breaks.
    script << "#!/bin/sh\ncase \"$*\" in *empty_output_stream*) exit 0;; esac\nprintf '" << lines << "' >&2\nexit 1\n";
  }
  fs::permissions(tool, fs::perms::owner_all);
  ScopedFfmpeg env(tool);
  const auto result = run_export_blocking(request("audio_only", dir / "out.wav", 2000, {visual("c1", "p", 0, 2000)},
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
  // Searching backwards from position 0 can match at the start alone, so this asks whether the
  // details begin with the prefix.
  EXPECT_EQ(details.rfind("[export kind=audio_only ", 0), 0u) << details;
  EXPECT_NE(details.find("ffmpeg exited with status 1: " + lines), std::string::npos) << details;
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

}  // namespace
}  // namespace tessavolta
