#include "process/child_process.h"
#include "process/utf8.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_dir.h"

namespace tessavolta {
namespace {

TEST(ChildProcess, CollectsBothStreamsAndExitCode) {
  auto out = run_process("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "out");
  EXPECT_EQ(out->err, "err");
  EXPECT_FALSE(out->status.success());
  EXPECT_EQ(out->status.text(), "exit status: 3");
}

TEST(ChildProcess, DrainsLargeOutputOnBothStreams) {
  // Far more than a pipe buffer on each stream: a reader that drains one
  // stream at a time would deadlock here.
  auto out = run_process("/bin/sh", {"-c", "head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out.size(), 1000000u);
  EXPECT_EQ(out->err.size(), 1000000u);
  EXPECT_TRUE(out->status.success());
}

TEST(ChildProcess, StdinIsEmpty) {
  auto out = run_process("/bin/sh", {"-c", "wc -c"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out.find_first_not_of(" \t"), out->out.find('0'));
}

TEST(ChildProcess, ReportsAProgramThatCannotStart) {
  std::string error;
  EXPECT_FALSE(run_process("/nonexistent/tool", {}, &error));
  EXPECT_NE(error.find("/nonexistent/tool"), std::string::npos);
  EXPECT_FALSE(run_process("tessavolta-no-such-tool", {}, &error));
}

TEST(ChildProcess, SearchesPathForBareNames) {
  auto out = run_process("sh", {"-c", "echo hi"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "hi\n");
}

TEST(ChildProcess, KillAndWaitEndsALongRun) {
  auto child = ChildProcess::spawn("/bin/sleep", {"30"});
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->try_wait());
  const ExitStatus s = child->kill_and_wait();
  EXPECT_FALSE(s.exited);
  EXPECT_EQ(s.text(), "signal: 9 (SIGKILL)");
  EXPECT_EQ(child->kill_and_wait().text(), s.text());  // idempotent
}

TEST(ChildProcess, WaitForReturnsWhenTheChildEndsOrTheTimeIsUp) {
  auto running = ChildProcess::spawn("/bin/sleep", {"30"});
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->wait_for(std::chrono::milliseconds(20)));
  running->kill_and_wait();
  // Woken by the end, not by the bound: a minute would fail the run's own
  // time limit. Moved first, so that the descriptor it waits on goes along.
  auto ending = ChildProcess::spawn("/bin/sh", {"-c", "exit 3"});
  ASSERT_TRUE(ending);
  ChildProcess moved = std::move(*ending);
  const auto status = moved.wait_for(std::chrono::minutes(1));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "exit status: 3");
  EXPECT_EQ(moved.wait_for(std::chrono::minutes(1))->text(), "exit status: 3");
}

TEST(ChildProcess, ARunPastItsTimeLimitIsKilledAndReaped) {
  // The tool closes its streams at once and then never ends, as one stuck
  // on a read would; and one that keeps them open does the same.
  for (const char* script : {"exec >/dev/null 2>&1; exec sleep 600", "printf started; exec sleep 600"}) {
    auto out = run_process("/bin/sh", {"-c", script}, nullptr, TimeLimit{std::chrono::milliseconds(200)});
    ASSERT_TRUE(out) << script;
    EXPECT_TRUE(out->timed_out) << script;
    EXPECT_FALSE(out->status.exited) << script;
    EXPECT_EQ(out->status.signal, SIGKILL) << script;
  }
}

TEST(ChildProcess, ARunWithinItsTimeLimitEndsAsUsual) {
  auto out = run_process("/bin/sh", {"-c", "printf done; exit 4"}, nullptr, TimeLimit{std::chrono::seconds(60)});
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->timed_out);
  EXPECT_EQ(out->out, "done");
  EXPECT_EQ(out->status.text(), "exit status: 4");
  EXPECT_EQ((TimeLimit{std::chrono::seconds(10)}.text()), "10 s");
  EXPECT_EQ((TimeLimit{std::chrono::milliseconds(2500)}.text()), "2.5 s");
}

TEST(ChildProcess, ARunWhoseCallerAsksItToStopIsKilledAndReaped) {
  // Asked to stop once the tool has written down its pid: with its streams
  // closed, and with them open.
  for (const char* body : {"exec >/dev/null 2>&1; exec sleep 600", "printf started; exec sleep 600"}) {
    testing::TempDir dir("stop-request");
    const std::string marker = dir.file("pid");
    const std::string script = "echo $$ >'" + marker + ".new' && mv '" + marker + ".new' '" + marker + "'; " + body;
    pid_t pid = 0;
    const auto stop = [&] {
      std::ifstream in(marker);
      return static_cast<bool>(in >> pid);
    };
    auto out = run_process("/bin/sh", {"-c", script}, nullptr, std::nullopt, stop);
    ASSERT_TRUE(out) << body;
    EXPECT_TRUE(out->stopped) << body;
    EXPECT_FALSE(out->timed_out) << body;
    EXPECT_FALSE(out->status.exited) << body;
    EXPECT_EQ(out->status.signal, SIGKILL) << body;
    // Reaped: not even a zombie is left of it.
    ASSERT_GT(pid, 0) << body;
    EXPECT_EQ(::kill(pid, 0), -1) << body;
    EXPECT_EQ(errno, ESRCH) << body;
  }
}

TEST(ChildProcess, ARunAskedToStopBeforeItStartsEndsAtOnceWithinItsTimeLimit) {
  const auto always = [] { return true; };
  auto out = run_process("/bin/sh", {"-c", "exec sleep 600"}, nullptr, TimeLimit{std::chrono::minutes(10)}, always);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->stopped);
  EXPECT_FALSE(out->timed_out);
  EXPECT_EQ(out->status.signal, SIGKILL);
}

TEST(ChildProcess, OutputReachesItsReaderWhileTheToolStillRuns) {
  // The tool cannot end before its reader has seen its first words: it
  // waits for an answer on a named pipe, and only the reader gives it.
  testing::TempDir dir("output-reader");
  const std::string answer = dir.file("answer");
  ASSERT_EQ(::mkfifo(answer.c_str(), 0600), 0);
  // Held open both ways, so that neither the tool's opening nor the answer
  // ever waits for the other side.
  const int answer_fd = ::open(answer.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(answer_fd, 0);
  std::string seen;
  bool answered = false;
  RunOptions options;
  // Only a stuck run outlives this; it ends the test instead of hanging it.
  options.limit = TimeLimit{std::chrono::minutes(5)};
  options.on_stdout = [&](std::string_view chunk) {
    seen.append(chunk);
    if (!answered && seen == "asking") {
      answered = ::write(answer_fd, "yes\n", 4) == 4;
    }
  };
  auto out = run_process("/bin/sh", {"-c", "printf asking; read reply <'" + answer + "'; printf ' got %s' \"$reply\""},
                         nullptr, options);
  ::close(answer_fd);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->timed_out);
  EXPECT_TRUE(answered);
  EXPECT_EQ(seen, "asking got yes");
  EXPECT_TRUE(out->out.empty());
  EXPECT_EQ(out->status.text(), "exit status: 0");
}

TEST(ChildProcess, TheReaderGetsTheWholeOutputInPiecesAndTheErrorsStayCollected) {
  std::string expected;
  for (int i = 1; i <= 200000; ++i) expected += std::to_string(i) + "\n";
  std::string seen;
  int pieces = 0;
  RunOptions options;
  options.on_stdout = [&](std::string_view chunk) {
    seen.append(chunk);
    ++pieces;
  };
  auto out = run_process("/bin/sh", {"-c", "seq 1 200000; printf err >&2"}, nullptr, options);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->status.success());
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_TRUE(seen == expected);
  // More than a pipe holds: it came in several reads.
  EXPECT_GT(pieces, 1);
  EXPECT_TRUE(out->out.empty());
  EXPECT_EQ(out->err, "err");
}

TEST(ChildProcess, ARunWhoseCallerNeverAsksItToStopEndsAsUsual) {
  const auto never = [] { return false; };
  auto out = run_process("/bin/sh", {"-c", "printf done; exit 4"}, nullptr, TimeLimit{std::chrono::seconds(60)}, never);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->stopped);
  EXPECT_FALSE(out->timed_out);
  EXPECT_EQ(out->out, "done");
  EXPECT_EQ(out->status.text(), "exit status: 4");
}

TEST(ChildProcess, DroppingARunningChildReapsIt) {
  pid_t pid;
  {
    auto child = ChildProcess::spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(child);
    pid = child->pid();
  }
  // Reaped: the pid is no longer our child.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
}

TEST(ChildProcess, PipesAreNotInheritedByOtherChildren) {
  // While a long child holds our pipes open, a second child must not keep
  // the first one's output open after the first ends.
  auto first = ChildProcess::spawn("/bin/sh", {"-c", "echo first"});
  ASSERT_TRUE(first);
  auto second = ChildProcess::spawn("/bin/sleep", {"5"});
  ASSERT_TRUE(second);
  std::string text = read_to_end(first->stdout_fd());  // EOF only if not inherited
  EXPECT_EQ(text, "first\n");
  first->wait();
  second->kill_and_wait();
}

TEST(Utf8, ValidatesAndReplaces) {
  EXPECT_TRUE(is_valid_utf8("plain é ✓ 😀"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));   // truncated
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("ok ✓"), "ok ✓");
}

TEST(Utf8, TailNeverSplitsACharacter) {
  const std::string text = "ab✓✓";  // ✓ is three bytes
  EXPECT_EQ(utf8_tail(text, 100), text);
  EXPECT_EQ(utf8_tail(text, 6), "✓✓");
  EXPECT_EQ(utf8_tail(text, 5), "✓");
  EXPECT_EQ(utf8_tail(text, 2), "");
}

}  // namespace
}  // namespace tessavolta
