/*
 * Checks the JSON text written for export progress and for the result of a run. The envelopes are
 * compared as whole dumped strings, so key order, omitted keys and number format all count.
 * Progress tests fill an ExportProgressContext, hand it to build_export_progress with the times
 * and the percentage, and dump the payload.
 */
#include "export/progress.h"
#include "export/request/request.h"
#include "export/result.h"

#include <gtest/gtest.h>

namespace tessavolta {
namespace {

TEST(ExportProgress, EmptyContextWritesTheThreeNumbersOnly) {
  // The arguments are out time, total, context and percent. The percentage is the caller's: 1500
  // of 120000 happens to be 1.25, but the next test passes 80.0 with an out time of 0 and gets it
  // back unchanged.
  const auto p = build_export_progress(1500, 120000, ExportProgressContext{}, 1.25);
  EXPECT_EQ(export_progress_json(p).dump(), R"({"percent":1.25,"outTimeMs":1500,"totalDurationMs":120000})");
}

TEST(ExportProgress, FullContextWritesAllKeysInOrder) {
  ExportProgressContext c;
  // Names differ on the way out: encode_index 3 is written as segmentIndex and encode_count 40 as
  // segmentCount. phase is written before the counters although it is set after them.
  c.encode_index = 3;
  c.encode_count = 40;
  c.encodes_completed = 0;
  c.encodes_in_flight = 4;
  c.stitch_chunk_count = 2;
  c.stitch_chunks_completed = 1;
  c.stitch_pass_index = 0;
  c.stitch_pass_count = 2;
  c.phase = "stitch";
  c.message = "Rendering timeline…";
  const auto p = build_export_progress(0, 10, c, 80.0);
  c.message = "changed";  // the payload holds its own copy
  EXPECT_EQ(export_progress_json(p).dump(),
            "{\"percent\":80.0,\"outTimeMs\":0,\"totalDurationMs\":10,\"phase\":\"stitch\",\"segmentIndex\":3,"
            "\"segmentCount\":40,\"segmentsCompleted\":0,\"segmentsInFlight\":4,\"stitchChunkCount\":2,"
            "\"stitchChunksCompleted\":1,\"stitchPassIndex\":0,\"stitchPassCount\":2,"
            "\"message\":\"Rendering timeline…\"}");
}

TEST(ExportProgress, ZeroCounterIsWritten) {
  ExportProgressContext c;
  // Presence decides, not the value: this counter is written at 0 while the unset ones are left
  // out. A total of 0 is accepted too.
  c.encodes_completed = 0;
  EXPECT_EQ(export_progress_json(build_export_progress(0, 0, c, 0)).dump(),
            R"({"percent":0.0,"outTimeMs":0,"totalDurationMs":0,"segmentsCompleted":0})");
}

TEST(ExportRunResult, EnvelopesKeepKeyOrder) {
  EXPECT_EQ(export_run_result_json(ExportRunResult::ok("/a b/out.mp4", 0)).dump(),
            R"({"status":"ok","data":{"outputPath":"/a b/out.mp4","durationMs":0}})");
  EXPECT_EQ(
      export_run_result_json(ExportRunResult::error(ExportErrorCode::InvalidInput, "No export is currently running."))
          .dump(),
      R"({"status":"error","data":{"code":"invalid_input","message":"No export is currently running."}})");
  // The details follow the message, and only when there are any.
  EXPECT_EQ(export_run_result_json(ExportRunResult::error(ExportErrorCode::FfmpegFailed, "Could not read a.jpg.",
                                                          "[export kind=muxed] ffmpeg exited with status 1: x"))
                .dump(),
            R"({"status":"error","data":{"code":"ffmpeg_failed","message":"Could not read a.jpg.",)"
            R"("details":"[export kind=muxed] ffmpeg exited with status 1: x"}})");
}

// The same texts fill the code key of an error envelope, as the invalid_input and ffmpeg_failed
// cases above show.
TEST(ExportRunResult, CodeTexts) {
  const std::pair<ExportErrorCode, const char*> cases[] = {
      {ExportErrorCode::InvalidInput, "invalid_input"},    {ExportErrorCode::UnsupportedJob, "unsupported_job"},
      {ExportErrorCode::AssetNotFound, "asset_not_found"}, {ExportErrorCode::FfmpegFailed, "ffmpeg_failed"},
      {ExportErrorCode::Cancelled, "cancelled"},           {ExportErrorCode::AlreadyRunning, "already_running"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(export_error_code_text(code), text);
}

}  // namespace
}  // namespace tessavolta
