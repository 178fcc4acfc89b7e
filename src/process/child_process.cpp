#include "process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "process/tool_trace.h"

extern char** environ;

namespace tessavolta {
namespace {

// A reader that outlives its child must not be killed by a write to a pipe
// whose other end has gone; errors come back as EPIPE instead.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

ExitStatus status_from_wait(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  return s;
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Like posix_spawnp: the first executable regular file named `name` in the
// folders of PATH (the system's default list when PATH is not set).
std::optional<std::string> search_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/bin:/usr/bin";
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
    std::string dir = dirs.substr(begin, end - begin);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat meta;
    if (::stat(candidate.c_str(), &meta) == 0 && S_ISREG(meta.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end >= dirs.size()) return std::nullopt;
    begin = end + 1;
  }
}

struct ChildSetup {
  const char* executable;
  char* const* argv;
  int out_fd;
  int err_fd;
  int report_fd;
  pid_t parent;
};

// The child's code below runs in this process's memory and never leaves its
// frames (it execs or exits). AddressSanitizer would mark those frames in the
// memory it shares with us and never unmark them, so once the child's stack
// pages are reused a later run would take the old marks for an overflow: the
// child's code is left out of its checks.
#define TESSAVOLTA_CHILD_CODE __attribute__((no_sanitize("address")))

// Puts `fd` at `target` without the close-on-exec flag.
TESSAVOLTA_CHILD_CODE bool move_fd(int fd, int target) {
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

// Tells the parent why the child cannot run the tool, and ends it.
[[noreturn]] TESSAVOLTA_CHILD_CODE void give_up(int report_fd, int code) {
  ssize_t ignored = ::write(report_fd, &code, sizeof code);
  (void)ignored;
  ::_exit(127);
}

// The child between clone and exec: async-signal-safe calls only, on its own
// small stack, in this process's memory (see start_child).
[[noreturn]] TESSAVOLTA_CHILD_CODE void run_child(const ChildSetup& setup) {
  const int report_fd = setup.report_fd;
  // A tool must never outlive us: the kernel kills it when the thread that
  // started it ends, which covers a crash or a kill of this process. If we
  // were already gone before the request was made, nobody would be told, so
  // the child checks and leaves at once.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(report_fd, errno);
  if (::getppid() != setup.parent) ::_exit(127);

  // Default handling of every signal and an empty mask, whatever this process
  // has set (we ignore SIGPIPE; GTK threads may block signals). Caught
  // signals fall back to default at exec by themselves; ignored ones do not.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);

  // Lifted above the standard descriptors first, in case this process runs
  // with some of them closed and a pipe end sits where another must go.
  const int out = ::fcntl(setup.out_fd, F_DUPFD_CLOEXEC, 3);
  const int err = ::fcntl(setup.err_fd, F_DUPFD_CLOEXEC, 3);
  if (out < 0 || err < 0) give_up(report_fd, errno);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0) give_up(report_fd, errno);
  if (!move_fd(in, STDIN_FILENO)) give_up(report_fd, errno);
  if (!move_fd(out, STDOUT_FILENO)) give_up(report_fd, errno);
  if (!move_fd(err, STDERR_FILENO)) give_up(report_fd, errno);
  ::execve(setup.executable, setup.argv, environ);
  give_up(report_fd, errno);
}

TESSAVOLTA_CHILD_CODE int child_entry(void* setup) { run_child(*static_cast<const ChildSetup*>(setup)); }

// Starts the child in this process's memory, as posix_spawn does, and waits
// until it has exec'd or given up. A fork would copy the page tables of the
// whole process (the web view's included) and leave every page we write
// afterwards to be copied again: on a virtual machine that costs tens of
// milliseconds in which the window's own threads stall. Signals stay blocked
// until the child has reset its handlers, so none of ours runs in it.
pid_t start_child(const ChildSetup& setup) {
  constexpr std::size_t kStackBytes = std::size_t{64} * 1024;
  void* stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::clone(child_entry, static_cast<char*>(stack) + kStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD,
                            const_cast<ChildSetup*>(&setup));
  const int clone_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The child has exec'd or ended by now: its stack is ours again.
  ::munmap(stack, kStackBytes);
  errno = clone_errno;
  return pid;
}

}  // namespace

std::string ExitStatus::text() const {
  if (exited) return "exit status: " + std::to_string(code);
  std::string t = "signal: " + std::to_string(signal);
  if (const char* abbrev = ::sigabbrev_np(signal)) {
    t += " (SIG";
    t += abbrev;
    t += ")";
  }
  return t;
}

std::optional<ChildProcess> ChildProcess::spawn(const std::string& program, const std::vector<std::string>& args,
                                                std::string* error) {
  ignore_sigpipe_once();
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int report_pipe[2] = {-1, -1};
  auto fail = [&](int code, const std::string& what) -> std::optional<ChildProcess> {
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1], &report_pipe[0], &report_pipe[1]}) {
      close_fd(*fd);
    }
    const std::string reason = what + ": " + ::strerror(code);
    if (tool_trace_enabled()) write_tool_trace(tool_spawn_failure_line(program, reason));
    if (error) *error = reason;
    return std::nullopt;
  };
  const std::string start_failure = "cannot start " + program;
  // Everything the child needs is made here: between clone and exec only
  // async-signal-safe calls are allowed, so no allocation and no PATH search
  // happen there.
  std::string executable = program;
  if (program.find('/') == std::string::npos) {
    auto found = search_path(program);
    if (!found) return fail(ENOENT, start_failure);
    executable = std::move(*found);
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // O_CLOEXEC: a child started by another thread meanwhile must not inherit
  // these ends, or our reads would never see end-of-file.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno, "cannot create pipe");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(errno, "cannot create pipe");
  // The child writes its errno here when it cannot exec; a successful exec
  // closes it, so the parent reads end-of-file.
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) return fail(errno, "cannot create pipe");

  const ChildSetup setup{executable.c_str(), argv.data(), out_pipe[1], err_pipe[1], report_pipe[1], ::getpid()};
  const pid_t pid = start_child(setup);
  if (pid < 0) return fail(errno, start_failure);

  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(report_pipe[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(report_pipe[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close_fd(report_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return fail(child_errno, start_failure);
  }
  const bool traced = tool_trace_enabled();
  if (traced) write_tool_trace(tool_start_line(pid, program, args));
  return ChildProcess(pid, out_pipe[0], err_pipe[0], traced);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      out_fd_(other.out_fd_),
      err_fd_(other.err_fd_),
      pid_fd_(other.pid_fd_),
      status_(other.status_),
      traced_(other.traced_) {
  other.pid_ = -1;
  other.out_fd_ = -1;
  other.err_fd_ = -1;
  other.pid_fd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !status_) kill_and_wait();
    close_fds();
    pid_ = other.pid_;
    out_fd_ = other.out_fd_;
    err_fd_ = other.err_fd_;
    pid_fd_ = other.pid_fd_;
    status_ = other.status_;
    traced_ = other.traced_;
    other.pid_ = -1;
    other.out_fd_ = -1;
    other.err_fd_ = -1;
    other.pid_fd_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) kill_and_wait();
  close_fds();
}

void ChildProcess::record_status(int raw_wait_status) {
  status_ = status_from_wait(raw_wait_status);
  if (traced_) write_tool_trace(tool_end_line(pid_, status_->text()));
}

void ChildProcess::close_fds() {
  close_fd(out_fd_);
  close_fd(err_fd_);
  close_fd(pid_fd_);
}

int ChildProcess::take_stdout() {
  const int fd = out_fd_;
  out_fd_ = -1;
  return fd;
}

int ChildProcess::take_stderr() {
  const int fd = err_fd_;
  err_fd_ = -1;
  return fd;
}

std::optional<ExitStatus> ChildProcess::try_wait(int* error_number) {
  if (error_number) *error_number = 0;
  if (status_ || pid_ <= 0) return status_;
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    record_status(raw);
  } else if (r < 0 && error_number) {
    *error_number = errno;
  }
  return status_;
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds most, int* error_number) {
  if (auto status = try_wait(error_number)) return status;
  if (error_number && *error_number != 0) return std::nullopt;
  // The child is not reaped yet, so its pid still names it.
  if (pid_fd_ < 0 && pid_ > 0) pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  const int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(most.count(), 0));
  if (pid_fd_ >= 0) {
    pollfd end{pid_fd_, POLLIN, 0};
    while (::poll(&end, 1, ms) < 0 && errno == EINTR) {
    }
  } else {
    // A kernel without process descriptors: wait out the time instead.
    ::poll(nullptr, 0, ms);
  }
  return try_wait(error_number);
}

ExitStatus ChildProcess::wait() {
  if (status_ || pid_ <= 0) return status_.value_or(ExitStatus{});
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, 0);
  } while (r < 0 && errno == EINTR);
  if (r == pid_)
    record_status(raw);
  else
    status_ = ExitStatus{};
  return *status_;
}

ExitStatus ChildProcess::kill_and_wait() {
  if (!status_ && pid_ > 0 && !try_wait()) ::kill(pid_, SIGKILL);
  return wait();
}

std::string read_to_end(int fd) {
  std::string out;
  if (fd < 0) return out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return out;
}

std::string TimeLimit::text() const {
  const auto tenths = (most.count() + 50) / 100;
  std::string t = std::to_string(tenths / 10);
  if (tenths % 10 != 0) t += "." + std::to_string(tenths % 10);
  return t + " s";
}

std::optional<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                         std::string* error, std::optional<TimeLimit> limit,
                                         const StopRequested& stop) {
  return run_process(program, args, error, RunOptions{limit, stop, {}});
}

std::optional<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                         std::string* error, const RunOptions& options) {
  const std::optional<TimeLimit>& limit = options.limit;
  const StopRequested& stop = options.stop;
  auto child = ChildProcess::spawn(program, args, error);
  if (!child) return std::nullopt;
  using Clock = std::chrono::steady_clock;
  const bool limited = limit.has_value();
  const Clock::time_point deadline = Clock::now() + (limited ? limit->most : std::chrono::milliseconds(0));
  const auto stop_requested = [&stop] { return stop && stop(); };
  ProcessOutput result;
  // Drain both pipes together so that neither can fill up and stall the tool.
  pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (stop_requested()) {
      result.stopped = true;
      break;
    }
    int wait_ms = stop ? kStopPollMs : -1;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        result.timed_out = true;
        break;
      }
      const long long most = stop ? kStopPollMs : 60'000;
      wait_ms = static_cast<int>(std::min<long long>(left, most));
    }
    const int r = ::poll(fds, 2, wait_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        const std::string_view chunk(buf, static_cast<std::size_t>(n));
        if (i == 0 && options.on_stdout) {
          options.on_stdout(chunk);
        } else {
          sinks[i]->append(chunk);
        }
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // A tool that closed its streams may still be running: past the deadline,
  // or once its caller asks it to stop, it is killed rather than waited for.
  if (!result.timed_out && !result.stopped && (limited || stop) && !child->try_wait()) {
    while (!child->wait_for(std::chrono::milliseconds(10)) && (!limited || Clock::now() < deadline) &&
           !stop_requested()) {
    }
    if (!child->try_wait()) {
      if (limited && Clock::now() >= deadline) {
        result.timed_out = true;
      } else {
        result.stopped = true;
      }
    }
  }
  result.status = result.timed_out || result.stopped ? child->kill_and_wait() : child->wait();
  return result;
}

}  // namespace tessavolta
