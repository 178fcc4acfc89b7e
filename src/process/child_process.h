#pragma once
// Every external tool this program runs is a ChildProcess: its standard
// input from /dev/null, its output and error on pipes that no other child
// inherits, and always waited for. Dropping a ChildProcess that is still
// running kills it and reaps it. A child never outlives this process: the
// kernel kills it when the thread that started it ends (so start and wait
// for a child on the same, lasting thread).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavolta {

struct ExitStatus {
  bool exited = false;  // ended through exit(); otherwise by a signal
  int code = -1;        // exit code when exited
  int signal = 0;       // the signal that ended it otherwise

  bool success() const { return exited && code == 0; }
  // "exit status: N", or "signal: N (SIGNAME)".
  std::string text() const;
};

class ChildProcess {
 public:
  // Starts `program` (looked up on PATH when it holds no '/') with `args`
  // (argv[0] is the program itself). Nothing, with the reason in `error`,
  // when it cannot be started.
  static std::optional<ChildProcess> spawn(const std::string& program, const std::vector<std::string>& args,
                                           std::string* error = nullptr);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Read ends of the child's standard output and error. The caller may hand
  // each to one reader thread; the descriptors stay owned by this object
  // until `take_stdout` / `take_stderr` moves them out.
  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }
  int take_stdout();
  int take_stderr();

  // Non-blocking: the exit status once the child has ended. When the query
  // itself fails (the child was reaped elsewhere), nothing, with errno's
  // value in `error_number` when given.
  std::optional<ExitStatus> try_wait(int* error_number = nullptr);
  // As try_wait, after waiting up to `most` for the child to end: a watcher
  // that also has other things to look at (a cancel, a stall) learns of the
  // end at once instead of at its next look.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds most, int* error_number = nullptr);
  // Blocks until the child has ended. Safe to call again.
  ExitStatus wait();
  // SIGKILL, then wait. Safe on a child that has already ended.
  ExitStatus kill_and_wait();

 private:
  ChildProcess(pid_t pid, int out_fd, int err_fd, bool traced)
      : pid_(pid), out_fd_(out_fd), err_fd_(err_fd), traced_(traced) {}
  void close_fds();
  void record_status(int raw_wait_status);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int pid_fd_ = -1;  // opened by the first wait_for; readable once the child has ended
  std::optional<ExitStatus> status_;
  // Whether the start was traced, so that the end is traced too even if the
  // setting changes meanwhile.
  bool traced_ = false;
};

struct ProcessOutput {
  ExitStatus status;
  std::string out;
  std::string err;
  // The run outlived its time limit and was killed; `status` is the kill's.
  bool timed_out = false;
  // The caller asked the run to stop and it was killed; `status` is the kill's.
  bool stopped = false;
};

// How long a tool run may take before it is killed. A tool stuck on a read
// that never ends (a named pipe, a network mount that has gone away) would
// otherwise hold its caller for ever.
struct TimeLimit {
  std::chrono::milliseconds most;

  // "N s", as a message states it.
  std::string text() const;
};

// Asked while a tool runs whether its caller wants it to end now (a cancel
// from the user); asked at least every `kStopPollMs`.
using StopRequested = std::function<bool()>;
inline constexpr int kStopPollMs = 50;

// Handed each piece of a tool's standard output as soon as it is read, on
// the thread that runs the tool.
using OutputChunk = std::function<void(std::string_view chunk)>;

// How a tool is run besides its program and arguments.
struct RunOptions {
  // With a time limit, a run that lasts longer is killed, reaped and marked
  // `timed_out`.
  std::optional<TimeLimit> limit;
  // With a stop predicate, a run whose caller asks it to stop is killed,
  // reaped and marked `stopped`.
  StopRequested stop;
  // With a reader of the output, the standard output goes to it as it comes
  // instead of into `out`: a caller that follows a long report takes it in
  // piece by piece and keeps only what it needs.
  OutputChunk on_stdout;
};

// Runs a tool to its end and drains both of its streams completely.
std::optional<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                         std::string* error, const RunOptions& options);
// The same, both streams collected.
std::optional<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                         std::string* error = nullptr, std::optional<TimeLimit> limit = std::nullopt,
                                         const StopRequested& stop = {});

// Reads a descriptor to its end (EOF or error) and returns what was read.
std::string read_to_end(int fd);

}  // namespace tessavolta
