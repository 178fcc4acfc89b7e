/*
 * Checks how the path of ffmpeg or ffprobe is chosen: a usable environment variable first, then a
 * tool beside the executable, then the bare name, which is left to the PATH. To control what lies
 * beside the executable, the running test binary is copied into a temporary folder and started
 * there with kResolveOnly set. The copy prints its answer while its globals are being initialized
 * and exits, and the parent compares that line with the expected path. The other tests call the
 * functions in this process, some under a changed environment.
 */
#include "media/media_binary.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "probe/ffprobe.h"
#include "process/child_process.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* kResolveOnly = "TESSAVOLTA_TEST_RESOLVE_ONLY";

// A copy of this test binary started with kResolveOnly set prints what it
// resolves for the named tool and exits before any test runs: the way to see
// what lies "beside the executable" without planting files in the build tree.
const bool kStartedToResolve = [] {
  // The variable's value is the tool's name, not a flag. In a normal run it is unset, the lambda
  // returns false and the tests go on.
  const char* tool = std::getenv(kResolveOnly);
  if (!tool) return false;
  const std::string name(tool);
  std::printf("%s\n",
              resolve_media_binary(name, name == "ffmpeg" ? kFfmpegPathVariable : kFfprobePathVariable).c_str());
  // _Exit does not flush stdio, and output to a pipe is buffered, so without this the printed line
  // would be lost.
  std::fflush(stdout);
  std::_Exit(0);
}();

// Copies this binary into `dir`, plants `beside` there (files, or a
// directory for names ending in '/'), and returns what the copy resolves.
std::string resolve_from_copy(const TempDir& dir, const std::vector<std::string>& beside, const std::string& tool,
                              const std::string& env_assignment = "") {
  const std::string exe = dir.file("app");
  // A real copy is needed: through a symbolic link, /proc/self/exe would still lead back to the
  // build tree.
  std::filesystem::copy_file("/proc/self/exe", exe);
  ::chmod(exe.c_str(), 0755);
  for (const auto& name : beside) {
    if (name.ends_with('/')) {
      std::filesystem::create_directory(dir.file(name));
    } else {
      testing::write_script(dir.file(name), "#!/bin/sh\nexit 0\n");
    }
  }
  // Both variables are removed first, so the settings of the host cannot decide the result. env
  // takes its options first, then the assignments, then the command, so the order of these pushes
  // matters.
  std::vector<std::string> args{"-u", kFfprobePathVariable, "-u", kFfmpegPathVariable};
  if (!env_assignment.empty()) args.push_back(env_assignment);
  args.push_back(std::string(kResolveOnly) + "=" + tool);
  args.push_back(exe);
  const auto run = run_process("/usr/bin/env", args);
  // This text equals no expected path, so a copy that did not run shows up as a failed comparison.
  if (!run || !run->status.success()) return "<copy failed>";
  std::string out = run->out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(MediaBinary, VariableIsReturnedUnchangedWithoutLookingAtTheFile) {
  ScopedEnv env(kFfprobePathVariable, "/no/such/dir/ffprobe");
  EXPECT_EQ(resolve_media_binary("ffprobe", kFfprobePathVariable), "/no/such/dir/ffprobe");
  ScopedEnv spaced(kFfmpegPathVariable, " /usr/bin/ffmpeg ");
  EXPECT_EQ(resolve_media_binary("ffmpeg", kFfmpegPathVariable), " /usr/bin/ffmpeg ");
}

TEST(MediaBinary, BlankOrInvalidVariableFallsBackToTheBareName) {
  // Nothing named ffprobe lives beside the test binary.
  for (const char* value : {"", "   ", "\t\n", "\xE3\x80\x80", "\xFF/ffprobe"}) {
    ScopedEnv env(kFfprobePathVariable, std::string(value));
    EXPECT_EQ(resolve_media_binary("ffprobe", kFfprobePathVariable), "ffprobe") << value;
  }
}

TEST(MediaBinary, BareNameIsFoundOnThePath) {
  ScopedEnv env(kFfprobePathVariable, std::nullopt);
  EXPECT_EQ(resolve_media_binary("ffprobe", kFfprobePathVariable), "ffprobe");
  // Needs a working ffprobe on the PATH of the machine that runs the tests.
  EXPECT_TRUE(verify_media_inspector().is_ok());
}

TEST(MediaBinary, ToolsBesideTheExecutable) {
  const std::string triple(kBuildTargetTriple);
  struct Case {
    std::vector<std::string> beside;
    std::string tool;
    std::string env;       // "NAME=value" for the copy, or empty
    std::string expected;  // relative to the copy's folder, or absolute/bare
  } cases[] = {
      {{"ffmpeg-" + triple, "ffmpeg"}, "ffmpeg", "", "ffmpeg-" + triple},
      {{"ffmpeg"}, "ffmpeg", "", "ffmpeg"},
      {{"ffprobe-" + triple}, "ffprobe", "", "ffprobe-" + triple},
      {{"ffprobe/"}, "ffprobe", "", "ffprobe"},
      {{"ffprobe"}, "ffprobe", std::string(kFfprobePathVariable) + "=   ", "ffprobe"},
      {{"ffprobe"}, "ffprobe", std::string(kFfprobePathVariable) + "=/opt/missing", "/opt/missing"},
      {{"ffmpeg"}, "ffprobe", "", "<bare>"},
  };
  // Each case gets a fresh folder, because tools planted for an earlier case would change the
  // answer.
  for (const auto& c : cases) {
    TempDir dir;
    // "<bare>" becomes the tool's name, "/opt/missing" stays as it is, and "ffmpeg" becomes the
    // path of that file in the copy's folder.
    const std::string expected = c.expected == "<bare>"        ? c.tool
                                 : c.expected.starts_with('/') ? c.expected
                                                               : dir.file(c.expected);
    EXPECT_EQ(resolve_from_copy(dir, c.beside, c.tool, c.env), expected) << c.beside.front() << " " << c.env;
  }
}

TEST(MediaBinary, ADirectoryInPlaceOfTheToolFailsWhenStarted) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("ffprobe"));
  ScopedEnv env(kFfprobePathVariable, dir.file("ffprobe"));
  const ProbeResult r = verify_media_inspector();
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().code, ProbeErrorCode::InspectorUnavailable);
}

TEST(MediaBinary, MediaPathArgumentKeepsAbsolutePathsAndPinsOthersToFiles) {
  EXPECT_EQ(media_path_argument("/home/a/clip.mp4"), "/home/a/clip.mp4");
  // A leading dash would be read as an option and "http:" as a network protocol; the "file:"
  // prefix makes ffmpeg's tools take the rest as a file name.
  EXPECT_EQ(media_path_argument("-version"), "file:-version");
  EXPECT_EQ(media_path_argument("http://example.com/x.mp4"), "file:http://example.com/x.mp4");
}

}  // namespace
}  // namespace tessavolta
