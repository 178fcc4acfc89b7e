// An encoder killed from outside (out of memory, a user's kill) writes no
// reason of its own; the export's failure names the signal.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "export/export.h"
#include "export/output_guard.h"
#include "export/result.h"
#include "export/tool/tool_run.h"
#include "media/media_binary.h"
#include "support/fixtures.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;
namespace fs = std::filesystem;

// Puts a program in ffmpeg's place for as long as the object lives. The environment belongs to the
// whole process, so the object must stay in scope until the export has returned. setenv copies the
// path, so the string need not outlive the constructor.
class ScopedFfmpeg {
 public:
  explicit ScopedFfmpeg(const fs::path& program) { ::setenv(kFfmpegPathVariable, program.c_str(), 1); }
  ~ScopedFfmpeg() { ::unsetenv(kFfmpegPathVariable); }
};

TEST(KilledEncoder, TheFailureNamesTheSignal) {
  ExportSession session;
  TempDir dir("killed-encoder");
  make_tone(dir / "song.wav", 1.0);
  make_still(dir / "photo.png", 320, 180, {"green"});
  const auto assets = std::vector<ExportAssetInput>{asset("s", dir / "song.wav", "song", 0, 0, 1000),
                                                    asset("p", dir / "photo.png", "image")};
  struct Case {
    const char* name;
    // Goes to the shell's kill without the SIG prefix and also names the script, so cases with the
    // same signal write the same file again.
    const char* signal;
    std::string kind;
    std::string expected;
  };
  // Each expected text is a part of the failure's details, not the whole. The first and fourth
  // cases run the same job and look for different parts: the description of the export, then the
  // signal.
  const std::vector<Case> cases = {
      {"sigkill_encoder", "KILL", "audio_only", "[export kind=audio_only video_segments=1 filter_complex_chars="},
      {"sigsegv_encoder", "SEGV", "audio_stem", "ffmpeg failed: ended by signal: 11 (SIGSEGV)"},
      {"sigterm_encoder", "TERM", "audio_only", "ffmpeg failed: ended by signal: 15 (SIGTERM)"},
      {"sigkill_encoder_text", "KILL", "audio_only", "ffmpeg failed: ended by signal: 9 (SIGKILL)"},
      // A video job first decodes its pictures: a killed decoder is not an
      // undecodable photo.
      {"sigkill_picture_check", "KILL", "muxed",
       "ffmpeg failed while reading the export's pictures: ended by signal: 9 (SIGKILL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path tool = dir / (std::string("ffmpeg-") + c.signal);
    {
      // The inner block closes the stream before the export starts the script; unflushed text
      // would be missing, and Linux refuses to execute a file still open for writing.
      std::ofstream script(tool);
      // $$ is the shell's own process id, so the script ends by the signal itself and prints
      // nothing.
      script << "#!/bin/sh\nkill -" << c.signal << " $$\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
    ScopedFfmpeg env(tool);
    auto r = request(c.kind, dir / "out.file", 1000, {visual("c1", "p", 0, 1000)}, {sound("a1", "s", 0, 1000)}, assets);
    r.job.clip_id = "a1";
    const auto result = run_export_blocking(session, r, nullptr);
    // Stops here on success, since the checks below read the failure.
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
    EXPECT_NE(result.failure().details.find(c.expected), std::string::npos) << result.failure().details;
    EXPECT_NE(result.failure().message.find("runs out of memory"), std::string::npos) << result.failure().message;
    EXPECT_FALSE(fs::exists(dir / "out.file"));
    EXPECT_FALSE(fs::exists(dir / "out.file.partial"));
  }
}

}  // namespace
}  // namespace tessavolta
