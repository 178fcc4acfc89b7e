// A tool started through ChildProcess dies with the process that started it,
// even when that process is killed and cannot clean up.

#include <csignal>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "process/child_process.h"

namespace tessavolta {
namespace {

// Reads exactly sizeof(T) bytes, or fails.
template <typename T>
bool read_value(int fd, T& value) {
  char* at = reinterpret_cast<char*>(&value);
  std::size_t left = sizeof value;
  while (left > 0) {
    const ssize_t n = ::read(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

struct Orphan {
  pid_t pid = -1;
  int raw_status = 0;
};

// Forks a middle process that starts `program` through ChildProcess, reports
// the tool's pid and then waits to be killed. This test process is made a
// subreaper, so the tool, orphaned when the middle process is killed, is
// handed to us and its end can be waited for without guessing a time.
Orphan kill_the_starter_of(const std::string& program, const std::vector<std::string>& args) {
  Orphan orphan;
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    ADD_FAILURE() << "cannot become a subreaper";
    return orphan;
  }
  int report[2];
  if (::pipe(report) != 0) {
    ADD_FAILURE() << "pipe";
    return orphan;
  }
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::close(report[0]);
    auto child = ChildProcess::spawn(program, args);
    const pid_t pid = child ? child->pid() : -1;
    ssize_t ignored = ::write(report[1], &pid, sizeof pid);
    (void)ignored;
    for (;;) ::pause();
  }
  ::close(report[1]);
  pid_t tool = -1;
  const bool reported = read_value(report[0], tool);
  ::close(report[0]);
  if (middle < 0 || !reported || tool <= 0) {
    ADD_FAILURE() << "the middle process did not start its tool";
    if (middle > 0) {
      ::kill(middle, SIGKILL);
      ::waitpid(middle, nullptr, 0);
    }
    return orphan;
  }
  ::kill(middle, SIGKILL);
  ::waitpid(middle, nullptr, 0);
  orphan.pid = tool;
  while (::waitpid(tool, &orphan.raw_status, 0) < 0 && errno == EINTR) {
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  return orphan;
}

TEST(ParentDeath, ToolsDieWithTheProcessThatStartedThem) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
  };
  // A tool that would run for far longer than any test, and one that
  // ignores the polite signals: both must end by SIGKILL, not by finishing.
  const std::vector<Case> cases = {
      {"sleep", "/bin/sleep", {"600"}},
      {"ignores_term_and_hup", "/bin/sh", {"-c", "trap '' TERM HUP INT; sleep 600"}},
      {"found_on_path", "sleep", {"600"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Orphan orphan = kill_the_starter_of(c.program, c.args);
    ASSERT_GT(orphan.pid, 0);
    ASSERT_TRUE(WIFSIGNALED(orphan.raw_status)) << "the tool ran on after its starter was killed";
    EXPECT_EQ(WTERMSIG(orphan.raw_status), SIGKILL);
  }
}

TEST(ParentDeath, ChildStartsWithDefaultSignalsAndEmptyMask) {
  // This process ignores SIGPIPE and here also blocks SIGTERM; the tool must
  // see neither.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  auto out = run_process("/bin/sh", {"-c", "grep -E '^(SigBlk|SigIgn)' /proc/self/status"});
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(out);
  EXPECT_NE(out->out.find("SigBlk:\t0000000000000000"), std::string::npos) << out->out;
  // The shell itself ignores nothing it was not told to.
  EXPECT_NE(out->out.find("SigIgn:\t0000000000000000"), std::string::npos) << out->out;
}

TEST(ParentDeath, StartFailuresAreReportedWithTheSystemReason) {
  struct Case {
    const char* program;
    const char* reason;
  };
  // A plain file without any execute permission.
  char plain[] = "/tmp/tessavolta-not-a-tool-XXXXXX";
  const int fd = ::mkstemp(plain);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0644);
  ::close(fd);
  const std::vector<Case> cases = {
      {"/nonexistent/tool", "No such file or directory"},
      {plain, "Permission denied"},
      {"tessavolta-no-such-tool", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string error;
    EXPECT_FALSE(ChildProcess::spawn(c.program, {}, &error));
    EXPECT_NE(error.find(std::string("cannot start ") + c.program), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // No child is left behind by a failed start.
  ::unlink(plain);
  const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
  const int wait_errno = errno;
  EXPECT_EQ(reaped, -1);
  EXPECT_EQ(wait_errno, ECHILD);
}

}  // namespace
}  // namespace tessavolta
