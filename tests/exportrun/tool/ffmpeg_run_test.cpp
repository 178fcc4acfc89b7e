/*
 * Checks the progress line parser and then the watched run, with /bin/sh scripts playing the part
 * of ffmpeg. A script prints progress lines on its standard output and messages on its error
 * stream, and the test compares the outcome's kind, exit state and error text with the times
 * handed to the callback. Cancelling, stalling and a program that cannot start are covered as
 * well.
 */
#include "export/tool/watched_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace tessavolta {
namespace {

CancelFlag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

// The key says ms but the value is in microseconds: 1500000 / 1000 gives 1500, and 999 is cut to
// 0. A value that is no plain number, is negative or overflows counts as 0, while a line with
// another key gives no value.
TEST(ProgressLines, ReadOutTimeInMicroseconds) {
  struct Case {
    const char* line;
    std::optional<std::uint64_t> ms;
  };
  const Case cases[] = {
      {"out_time_ms=1500000", 1500},
      {"out_time_ms=+1500000", 1500},
      {"out_time_ms=N/A", 0},
      {"out_time_ms=", 0},
      {"out_time_ms=+", 0},
      {"out_time_ms=-5", 0},
      {"out_time_ms=99999999999999999999999", 0},
      {"out_time_ms=12 ", 0},
      {"out_time_ms=999", 0},
      {"out_time=00:00:01.5", std::nullopt},
      {"progress=continue", std::nullopt},
      {"out_time_us=1500000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_line_out_time_ms(c.line), c.ms) << c.line;
}

// Gathers reported times under a lock, as the callback may come from another thread. The callback
// holds a pointer to this object, so the recorder must outlive the run.
struct Recorder {
  std::mutex mutex;
  std::vector<std::uint64_t> values;
  std::function<void(std::uint64_t)> callback() {
    return [this](std::uint64_t ms) {
      std::lock_guard lock(mutex);
      values.push_back(ms);
    };
  }
};

TEST(WatchedRun, ReportsEveryOutTimeLineAndTheErrorOutput) {
  Recorder rec;
  auto out = run_ffmpeg_watched(
      "/bin/sh",
      {"-c",
       "printf 'frame=1\\nout_time_ms=500000\\nprogress=continue\\nout_time_ms=1000000\\nprogress=end\\n'; "
       "printf 'first\\nsecond' >&2; exit 3"},
      kEncoderPollInterval, new_flag(), rec.callback());
  EXPECT_EQ(out.kind, FfmpegRunOutcome::Kind::Finished);
  EXPECT_EQ(out.exit_code(), 3);
  // The script ends "second" without a newline; the collected text has one after each line.
  EXPECT_EQ(out.error_output, "first\nsecond\n");
  EXPECT_EQ(rec.values, (std::vector<std::uint64_t>{500, 1000}));
}

TEST(WatchedRun, KeepsDrainingTheProgressPipeAfterABadLine) {
  // A line that is not UTF-8 ends the parsing; the megabyte that follows
  // must still be read, or the writer would block on a full pipe for ever.
  Recorder rec;
  auto out =
      run_ffmpeg_watched("/bin/sh",
                         {"-c",
                          "printf 'out_time_ms=1000000\\n\\377\\376\\n'; head -c 1000000 /dev/zero | tr '\\0' x; "
                          "printf '\\nout_time_ms=2000000\\n'"},
                         kEncoderPollInterval, new_flag(), rec.callback());
  // Success means the script got to its end, which it could not do with a full pipe that nobody
  // reads. The 2000 ms line after the bad one is not reported.
  EXPECT_TRUE(out.succeeded());
  EXPECT_EQ(rec.values, (std::vector<std::uint64_t>{1000}));
}

// Octal 377 is the byte 0xFF, which UTF-8 does not allow; it comes out as U+FFFD, the three bytes
// EF BF BD. Just the head is compared, because 20,000 zero bytes follow it.
TEST(WatchedRun, ErrorOutputIsDecodedLossily) {
  auto out =
      run_ffmpeg_watched("/bin/sh", {"-c", "printf 'bad \\377 byte\\n' >&2; head -c 20000 /dev/zero >&2; exit 1"},
                         kEncoderPollInterval, new_flag(), nullptr);
  EXPECT_EQ(out.exit_code(), 1);
  EXPECT_EQ(out.error_output.rfind("bad \xEF\xBF\xBD byte\n", 0), 0u);
}

TEST(WatchedRun, CancelKillsTheProcessAtTheNextPoll) {
  auto flag = new_flag();
  std::thread raiser([flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    flag->store(true);
  });
  const auto started = std::chrono::steady_clock::now();
  // With exec the sleep takes the place of the shell, so the kill reaches it directly. A sleep
  // left behind as a child could keep the output pipes open for its full 30 seconds.
  auto out = run_ffmpeg_watched("/bin/sh", {"-c", "exec sleep 30"}, kPoolPollInterval, flag, nullptr);
  raiser.join();
  EXPECT_EQ(out.kind, FfmpegRunOutcome::Kind::Cancelled);
  // Ten seconds lies far above the 150 ms before the flag is raised and well below the 30 of the
  // sleep, so a run that waited for the sleep would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(WatchedRun, ARunWithoutProgressPastItsStallLimitIsKilled) {
  auto out = run_ffmpeg_watched("/bin/sh", {"-c", "echo 'out_time_ms=1000'; exec sleep 600"}, kPoolPollInterval,
                                new_flag(), nullptr, std::chrono::milliseconds(300));
  EXPECT_EQ(out.kind, FfmpegRunOutcome::Kind::Finished);
  EXPECT_FALSE(out.succeeded());
  // The run counts as Finished and not Cancelled, since no flag was raised, but the process ended
  // by a signal and so has no normal exit.
  EXPECT_FALSE(out.status.exited);
  EXPECT_NE(out.error_output.find("no progress for"), std::string::npos) << out.error_output;
}

TEST(WatchedRun, AProgramThatCannotStart) {
  auto out = run_ffmpeg_watched("/nonexistent/ffmpeg", {}, kEncoderPollInterval, new_flag(), nullptr);
  EXPECT_EQ(out.kind, FfmpegRunOutcome::Kind::SpawnFailed);
  EXPECT_NE(out.system_error.find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace tessavolta
