/*
 * Checks the trace that running a tool leaves on the error stream when the variable behind
 * kDebugToolsVariable is set. Quoting of the command line and reading of the setting are tested on
 * their own, then whole runs through run_process and ChildProcess::spawn. Each of those holds its
 * setting until the test ends, captures stderr around the run alone and fetches the text before
 * asserting.
 */
#include "process/tool_trace.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "process/child_process.h"
#include "support/environment.h"

namespace tessavolta {
namespace {

using testing::ScopedEnv;

// Sets the trace variable for one test and puts the old value back.
ScopedEnv trace_setting(const char* value) {
  // No value unsets the variable, which is a different case from setting it to an empty string.
  return {kDebugToolsVariable, value ? std::optional<std::string>(value) : std::nullopt};
}

struct QuotingCase {
  std::vector<std::string> args;
  std::string expected;
};

TEST(ToolTrace, QuotesOnlyWordsAShellWouldSplitOrExpand) {
  // A single quote cannot stand inside single quotes, so it's becomes 'it', an escaped quote and
  // 's'. An empty argument needs '' or it would vanish from the line. Colons, slashes and dots
  // stay bare.
  const std::vector<QuotingCase> cases = {
      {{}, "ffmpeg"},
      {{"-hide_banner", "-i", "/m/a.jpg"}, "ffmpeg -hide_banner -i /m/a.jpg"},
      {{"-i", "/m/my photo.jpg"}, "ffmpeg -i '/m/my photo.jpg'"},
      {{"-filter_complex", "[0:v]scale=640:360[v0];[v0]null[out]"},
       "ffmpeg -filter_complex '[0:v]scale=640:360[v0];[v0]null[out]'"},
      {{"it's"}, "ffmpeg 'it'\\''s'"},
      {{""}, "ffmpeg ''"},
      {{"$HOME", "a*b", "x\ny"}, "ffmpeg '$HOME' 'a*b' 'x\ny'"},
      {{"-map", "0:a:0", "-b:a", "192k", "out.mp4"}, "ffmpeg -map 0:a:0 -b:a 192k out.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_command_line("ffmpeg", c.args), c.expected);
}

TEST(ToolTrace, SettingCountsWhenNonEmptyAndNotZero) {
  // Only the exact text "0" switches the trace off; "00" counts as on, so the value is not read as
  // a number.
  const std::vector<std::pair<const char*, bool>> cases = {{nullptr, false}, {"", false},   {"0", false},
                                                           {"1", true},      {"yes", true}, {"00", true}};
  for (const auto& [value, enabled] : cases) {
    const ScopedEnv setting = trace_setting(value);
    EXPECT_EQ(tool_trace_enabled(), enabled) << (value ? value : "(unset)");
  }
}

TEST(ToolTrace, TracedRunWritesCommandLineAndExitStatus) {
  const ScopedEnv setting = trace_setting("1");
  ::testing::internal::CaptureStderr();
  auto out = run_process("/bin/sh", {"-c", "exit 3"});
  const std::string trace = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->status.code, 3);
  // The search starts at the closing bracket, which leaves the text before it open.
  EXPECT_NE(trace.find("] run: /bin/sh -c 'exit 3'\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("] exit status: 3\n"), std::string::npos) << trace;
}

TEST(ToolTrace, KilledRunEndsWithItsSignal) {
  const ScopedEnv setting = trace_setting("1");
  ::testing::internal::CaptureStderr();
  {
    // The inner scope destroys the child before the capture is read, so the trace covers its whole
    // life.
    auto child = ChildProcess::spawn("sleep", {"30"});
    ASSERT_TRUE(child.has_value());
    child->kill_and_wait();
  }
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("] run: sleep 30\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("] signal: 9 (SIGKILL)\n"), std::string::npos) << trace;
}

TEST(ToolTrace, ProgramThatCannotStartIsTraced) {
  const ScopedEnv setting = trace_setting("1");
  ::testing::internal::CaptureStderr();
  std::string error;
  auto child = ChildProcess::spawn("/nonexistent/tool", {"-version"}, &error);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(child.has_value());
  // Built from the caller's own error text, so the trace and the reported message must agree word
  // for word.
  EXPECT_NE(trace.find("[tool] not started: /nonexistent/tool: " + error + "\n"), std::string::npos) << trace;
}

TEST(ToolTrace, UntracedRunWritesNothing) {
  // Unset explicitly, since the environment of the test run may have it set.
  const ScopedEnv setting = trace_setting(nullptr);
  ::testing::internal::CaptureStderr();
  auto out = run_process("/bin/sh", {"-c", "exit 0"});
  const std::string trace = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(trace, "");
}

}  // namespace
}  // namespace tessavolta
