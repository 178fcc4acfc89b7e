#include "export/tool/watched_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "process/utf8.h"

namespace tessavolta {
namespace {

constexpr std::string_view kOutTimePrefix = "out_time_ms=";

// Owns a read end and hands out its lines. A line ends at "\n" (a trailing
// "\r" goes too); the last line may lack its "\n".
class PipeLineReader {
 public:
  explicit PipeLineReader(int fd) : fd_(fd) {}
  ~PipeLineReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  PipeLineReader(const PipeLineReader&) = delete;
  PipeLineReader& operator=(const PipeLineReader&) = delete;

  // The next line, or nothing at the end of the pipe or on a read error.
  std::optional<std::string> next_line() {
    for (;;) {
      const std::size_t nl = pending_.find('\n', scanned_);
      if (nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      scanned_ = pending_.size();
      if (!fill()) {
        if (pending_.empty()) return std::nullopt;
        std::string line = std::move(pending_);
        pending_.clear();
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
    }
  }

  // Reads and drops everything up to the end of the pipe.
  void drain() {
    pending_.clear();
    scanned_ = 0;
    char buf[kPipeReadBufferBytes];
    while (read_some(buf) > 0) {
    }
  }

 private:
  ssize_t read_some(char (&buf)[kPipeReadBufferBytes]) {
    if (fd_ < 0) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  bool fill() {
    char buf[kPipeReadBufferBytes];
    const ssize_t n = read_some(buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string pending_;
  std::size_t scanned_ = 0;
};

}  // namespace

std::uint64_t parse_progress_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> progress_line_out_time_ms(std::string_view line) {
  if (line.size() < kOutTimePrefix.size() || !line.starts_with(kOutTimePrefix)) return std::nullopt;
  while (line.starts_with(kOutTimePrefix)) line.remove_prefix(kOutTimePrefix.size());
  return parse_progress_decimal(line) / 1000;
}

void read_progress_pipe(int fd, const CancelFlag& cancel,
                        const std::function<void(std::uint64_t out_time_ms)>& on_out_time_ms) {
  PipeLineReader reader(fd);
  try {
    while (auto line = reader.next_line()) {
      if (cancel_requested(cancel) || !is_valid_utf8(*line)) break;
      if (auto ms = progress_line_out_time_ms(*line); ms && on_out_time_ms) on_out_time_ms(*ms);
    }
  } catch (...) {
    // A reader that fails gives no more progress; the run's outcome is
    // decided by the process alone.
  }
  // Whatever stopped the parsing, ffmpeg keeps writing until it ends: a pipe
  // left full would block it for ever.
  reader.drain();
}

std::string collect_ffmpeg_stderr(int fd) {
  PipeLineReader reader(fd);
  std::string text;
  while (auto line = reader.next_line()) {
    text += lossy_utf8(*line);
    text += '\n';
    // Only the end of the text is ever shown; a tool that repeats an error
    // for ever must not fill the memory with it.
    if (text.size() > 2 * kKeptErrorOutputBytes) text = utf8_tail(text, kKeptErrorOutputBytes);
  }
  return text;
}

FfmpegRunOutcome run_ffmpeg_watched(const std::string& program, const std::vector<std::string>& args,
                                    std::chrono::milliseconds poll_interval, const CancelFlag& cancel,
                                    const std::function<void(std::uint64_t out_time_ms)>& on_out_time_ms,
                                    std::optional<std::chrono::milliseconds> stall_limit) {
  using Clock = std::chrono::steady_clock;
  FfmpegRunOutcome outcome;
  // When the progress pipe last gave a line, as time since the epoch of the
  // steady clock: written by the reader, read by the poll loop.
  auto last_progress = std::make_shared<std::atomic<Clock::rep>>(Clock::now().time_since_epoch().count());
  std::string spawn_error;
  auto child = ChildProcess::spawn(program, args, &spawn_error);
  if (!child) {
    outcome.kind = FfmpegRunOutcome::Kind::SpawnFailed;
    outcome.system_error = spawn_error;
    return outcome;
  }

  const int out_fd = child->take_stdout();
  const int err_fd = child->take_stderr();
  std::thread progress_reader;
  std::thread error_collector;
  std::string collected;
  try {
    progress_reader = std::thread([out_fd, cancel, on_out_time_ms, last_progress] {
      read_progress_pipe(out_fd, cancel, [&](std::uint64_t ms) {
        last_progress->store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        if (on_out_time_ms) on_out_time_ms(ms);
      });
    });
  } catch (...) {
    ::close(out_fd);
    ::close(err_fd);
    child->kill_and_wait();
    throw;
  }
  try {
    error_collector = std::thread([err_fd, &collected] {
      try {
        collected = collect_ffmpeg_stderr(err_fd);
      } catch (...) {
        collected.clear();
      }
    });
  } catch (...) {
    ::close(err_fd);
    child->kill_and_wait();
    progress_reader.join();
    throw;
  }

  auto join_readers = [&] {
    progress_reader.join();
    error_collector.join();
  };

  for (;;) {
    if (cancel_requested(cancel)) {
      child->kill_and_wait();
      join_readers();
      outcome.kind = FfmpegRunOutcome::Kind::Cancelled;
      outcome.error_output = std::move(collected);
      return outcome;
    }
    int wait_error = 0;
    if (auto status = child->wait_for(poll_interval, &wait_error)) {
      join_readers();
      outcome.kind = FfmpegRunOutcome::Kind::Finished;
      outcome.status = *status;
      outcome.error_output = std::move(collected);
      // A tool killed from outside (out of memory, a user's kill) writes
      // nothing about it; the failure text then names the signal, at the
      // end, where the message's cut never drops it.
      if (!status->exited) outcome.error_output += "ended by " + status->text();
      return outcome;
    }
    if (stall_limit &&
        Clock::now() - Clock::time_point(Clock::duration(last_progress->load(std::memory_order_relaxed))) >
            *stall_limit) {
      outcome.status = child->kill_and_wait();
      join_readers();
      outcome.kind = FfmpegRunOutcome::Kind::Finished;
      outcome.error_output = std::move(collected);
      outcome.error_output += "stopped after no progress for " +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*stall_limit).count()) +
                              " s";
      return outcome;
    }
    if (wait_error != 0) {
      // The child was reaped elsewhere, so it has ended and both pipes reach
      // their end.
      join_readers();
      outcome.kind = FfmpegRunOutcome::Kind::WaitFailed;
      outcome.system_error = std::strerror(wait_error);
      outcome.error_output = std::move(collected);
      return outcome;
    }
  }
}

}  // namespace tessavolta
