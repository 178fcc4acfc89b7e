#pragma once
// One watched encoder run of the export: ffmpeg started with its progress on
// standard output ("-progress pipe:1"), a reader thread for each pipe, a poll
// loop that sees the cancel flag, and a kill when it is raised. Callers build
// the command line and turn the outcome into their own messages.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/child_process.h"

namespace tessavolta {

// Raised once by cancel_export or by a failing segment; never lowered.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline bool cancel_requested(const CancelFlag& flag) { return flag && flag->load(std::memory_order_acquire); }

// The size of the buffer that each pipe is read through.
inline constexpr std::size_t kPipeReadBufferBytes = std::size_t{8} * 1024;

// The polling intervals of the export's encoder runs: the single pass, the
// joins and the mux; every encode of a long job's pool (a piece or a
// segment file) and the short runs beside them.
inline constexpr std::chrono::milliseconds kEncoderPollInterval{100};
inline constexpr std::chrono::milliseconds kPoolPollInterval{50};

// How long an encoder run may go without a progress line before it is taken
// for stuck (an input on a mount that went away, a read that never ends) and
// killed. ffmpeg writes a progress block about twice a second while it works.
inline constexpr std::chrono::seconds kEncoderStallLimit{120};

// An unsigned decimal with at most one leading "+"; 0 for anything else
// (empty, a lone sign, other characters, overflow).
std::uint64_t parse_progress_decimal(std::string_view text);

// For a progress line "out_time_ms=N" (N in microseconds despite the key),
// the milliseconds N / 1000; nothing for every other line.
std::optional<std::uint64_t> progress_line_out_time_ms(std::string_view line);

// Body of a progress reader: calls `on_out_time_ms` for every out_time_ms
// line until the pipe ends. Once the cancel flag is up, or a line is not
// UTF-8 or cannot be read, no more lines are parsed, but the pipe is still
// drained to its end so that ffmpeg can never block on a full pipe. Closes
// `fd`.
void read_progress_pipe(int fd, const CancelFlag& cancel,
                        const std::function<void(std::uint64_t out_time_ms)>& on_out_time_ms);

// How much of the error output is kept: far more than any message shows.
inline constexpr std::size_t kKeptErrorOutputBytes = std::size_t{64} * 1024;

// Body of the error collector: the error output, each line followed by
// "\n", invalid UTF-8 replaced; at most about the last
// kKeptErrorOutputBytes of it. Closes `fd`.
std::string collect_ffmpeg_stderr(int fd);

struct FfmpegRunOutcome {
  enum class Kind {
    Finished,     // the process ended by itself; see `status`
    Cancelled,    // the flag was raised; the process was killed and reaped
    SpawnFailed,  // `system_error` says why
    WaitFailed,   // asking about the process failed; `system_error` says why
  };
  Kind kind = Kind::Finished;
  ExitStatus status;
  std::string error_output;  // everything ffmpeg wrote on its error stream
  std::string system_error;

  bool succeeded() const { return kind == Kind::Finished && status.success(); }
  // The exit code when the process exited with one.
  std::optional<int> exit_code() const {
    if (kind == Kind::Finished && status.exited) return status.code;
    return std::nullopt;
  }
};

// Runs `program` with `args`, reporting each out_time_ms line from the reader
// thread, and looks every `poll_interval` at the cancel flag and the stall
// until the process ends, which it learns of at once (the flag is read
// before each wait, so a flag raised as the process ends counts as a
// cancel). With a `stall_limit`, a run that
// writes no progress line for that long is killed: it ends as Finished with
// the kill's status, and its error output says that it made no progress.
// Both reader threads are joined, progress reader first, before it returns.
FfmpegRunOutcome run_ffmpeg_watched(const std::string& program, const std::vector<std::string>& args,
                                    std::chrono::milliseconds poll_interval, const CancelFlag& cancel,
                                    const std::function<void(std::uint64_t out_time_ms)>& on_out_time_ms,
                                    std::optional<std::chrono::milliseconds> stall_limit = std::nullopt);

}  // namespace tessavolta
