// The pool reads back the files of the encodes that ask for it while the
// others still run: a file that does not hold what its encode promised
// fails the job as a damaged finished file would, and good ones are the
// pool's outputs in task order.

#include <gtest/gtest.h>

#include <memory>

#include "export/paths/long_job.h"
#include "export/tool/tool_failure.h"
#include "media/media_binary.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

constexpr double kFps = 30.0;

// An encode of `frames` frames of one colour into `out`, to be read back as
// a piece of `promised` frames.
EncodeTask colour_encode(const std::filesystem::path& out, std::uint64_t frames, std::uint64_t promised) {
  EncodeTask task;
  task.name = out.filename().string();
  task.length_ms = frames * 1000 / 30;
  task.output = out;
  task.command.inputs = {"-f", "lavfi", "-i", "color=c=0x406080:s=64x36:r=30"};
  task.command.outputs.push_back({{"-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset", "ultrafast",
                                   "-pix_fmt", "yuv420p", "-an", "-f", "mp4"},
                                  out.string()});
  task.read_back = video_piece_expectation(promised, kFps);
  return task;
}

ParallelEncode pool_of(std::size_t workers) {
  return {resolve_media_binary("ffmpeg", kFfmpegPathVariable), "[test]", 3000, nullptr,
          std::make_shared<std::atomic<bool>>(false),          workers};
}

TEST(EncodePool, FilesReadBackAsPromisedAreTheOutputsInTaskOrder) {
  TempDir dir{"pool-good"};
  const std::vector<EncodeTask> tasks = {colour_encode(dir / "a.mp4", 45, 45), colour_encode(dir / "b.mp4", 15, 15),
                                         colour_encode(dir / "c.mp4", 30, 30)};
  for (std::size_t workers : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(workers) + " at once");
    auto outcome = encode_in_parallel(pool_of(workers), tasks);
    auto* files = std::get_if<std::vector<std::filesystem::path>>(&outcome);
    ASSERT_TRUE(files) << std::get<ExportRunResult>(outcome).failure().message;
    EXPECT_EQ(*files, (std::vector<std::filesystem::path>{dir / "a.mp4", dir / "b.mp4", dir / "c.mp4"}));
  }
}

TEST(EncodePool, AFileThatDoesNotHoldWhatItsEncodePromisedFailsTheJob) {
  TempDir dir{"pool-short"};
  // The middle one is read back as longer than it is, as a piece the disk
  // lost frames of would be; it fails whether the encodes run one after
  // another (read back beside the next) or all at once.
  const std::vector<EncodeTask> tasks = {colour_encode(dir / "a.mp4", 30, 30), colour_encode(dir / "b.mp4", 20, 25),
                                         colour_encode(dir / "c.mp4", 30, 30)};
  for (std::size_t workers : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(workers) + " at once");
    auto outcome = encode_in_parallel(pool_of(workers), tasks);
    auto* answer = std::get_if<ExportRunResult>(&outcome);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->is_ok());
    EXPECT_EQ(answer->failure().code, ExportErrorCode::FfmpegFailed);
    EXPECT_EQ(answer->failure().message, read_back_failure("").message);
    // Its length gives it away before its frames are counted.
    EXPECT_NE(answer->failure().details.find("b.mp4 lasts 667 ms instead of 833 ms"), std::string::npos)
        << answer->failure().details;
  }
}

// With a tail, the files not yet read when the encodes are done are read
// after the pool has returned them: a damaged one fails the pool or, if it
// was left over, its tail; a job of good files passes both.
TEST(EncodePool, FilesLeftToTheTailAreReadBackThere) {
  TempDir dir{"pool-tail"};
  for (const std::uint64_t last_promised : {30u, 36u}) {
    const std::vector<EncodeTask> tasks = {colour_encode(dir / "a.mp4", 30, 30),
                                           colour_encode(dir / "b.mp4", 30, last_promised)};
    for (std::size_t workers : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(workers) + " at once, last promised " + std::to_string(last_promised));
      ReadBackTail tail;
      ParallelEncode job = pool_of(workers);
      job.tail = &tail;
      auto outcome = encode_in_parallel(job, tasks);
      std::optional<FailureText> failure;
      bool from_tail = false;
      if (auto* answer = std::get_if<ExportRunResult>(&outcome)) {
        ASSERT_FALSE(answer->is_ok());
        failure = FailureText{answer->failure().message, answer->failure().details};
      } else if (auto damaged = tail.wait()) {
        failure = FailureText{damaged->message, damaged->details};
        from_tail = true;
      }
      if (last_promised == 30) {
        EXPECT_FALSE(failure) << failure->details;
        continue;
      }
      ASSERT_TRUE(failure);
      // One after another, the last one's file is the tail's.
      if (workers == 1) {
        EXPECT_TRUE(from_tail);
      }
      EXPECT_EQ(failure->message, read_back_failure("").message);
      EXPECT_NE(failure->details.find("b.mp4 lasts 1000 ms instead of 1200 ms"), std::string::npos) << failure->details;
    }
  }
}

}  // namespace
}  // namespace tessavolta
