#include "process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
  auto fail = [&](int code, const char* what) -> std::optional<ChildProcess> {
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_fd(*fd);
    const std::string reason = std::string(what) + ": " + ::strerror(code);
    if (tool_trace_enabled()) write_tool_trace(tool_spawn_failure_line(program, reason));
    if (error) *error = reason;
    return std::nullopt;
  };
  // O_CLOEXEC: a child started by another thread meanwhile must not inherit
  // these ends, or our reads would never see end-of-file.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno, "cannot create pipe");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(errno, "cannot create pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

  // The child starts with default signal handling and an empty mask, whatever
  // this process has set (we ignore SIGPIPE; GTK threads may block signals).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const bool search = program.find('/') == std::string::npos;
  const int rc = search ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                        : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(rc, ("cannot start " + program).c_str());

  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  const bool traced = tool_trace_enabled();
  if (traced) write_tool_trace(tool_start_line(pid, program, args));
  return ChildProcess(pid, out_pipe[0], err_pipe[0], traced);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), out_fd_(other.out_fd_), err_fd_(other.err_fd_), status_(other.status_), traced_(other.traced_) {
  other.pid_ = -1;
  other.out_fd_ = -1;
  other.err_fd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !status_) kill_and_wait();
    close_fds();
    pid_ = other.pid_;
    out_fd_ = other.out_fd_;
    err_fd_ = other.err_fd_;
    status_ = other.status_;
    traced_ = other.traced_;
    other.pid_ = -1;
    other.out_fd_ = -1;
    other.err_fd_ = -1;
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

std::optional<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                         std::string* error) {
  auto child = ChildProcess::spawn(program, args, error);
  if (!child) return std::nullopt;
  ProcessOutput result;
  // Drain both pipes together so that neither can fill up and stall the tool.
  pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    const int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  result.status = child->wait();
  return result;
}

}  // namespace tessavolta
