// Long jobs: segments encoded in parallel, stitched in passes, muxed; cancel
// in every phase; failures that stop the others. Real ffmpeg throughout.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "export/export.h"
#include "export/output_guard.h"
#include "export/paths/job_folder.h"
#include "export/paths/segmented/segment_export.h"
#include "export/result.h"
#include "export/tool/tool_run.h"
#include "support/fixtures.h"
#include "support/requests.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

// Sets a variable for the life of the object.
class ScopedEnv {
 public:
  // Only the pointer is kept, so the name must outlive the object, as a literal does. The
  // destructor removes the variable and restores no earlier value.
  ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(name_); }

 private:
  const char* name_;
};

// The media are made once and shared as input, while session and dir are new for each test, so one
// test's claim or output can't reach another.
class SegmentedExport : public ::testing::Test {
 protected:
  // Every test its own export slot.
  ExportSession session;
  static void SetUpTestSuite() {
    media = new TempDir("segmented-media");
    make_still(*media / "grey.png", 480, 270, {"gray"});
    make_flash_clip(*media / "flash.mp4", 320, 180, 1.0);
    make_tone(*media / "song.wav", 20.0);
    std::ofstream(*media / "broken.mov") << "not a film";
  }
  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }
  // Runs after success, failure and cancel alike, so each test of this fixture also checks that
  // the export removed its temporary folders.
  void TearDown() override { EXPECT_TRUE(leftover_job_folders().empty()); }

  static std::vector<ExportAssetInput> assets() {
    return {asset("still", *media / "grey.png", "image", 480, 270),
            asset("flash", *media / "flash.mp4", "video", 320, 180, 1000),
            asset("song", *media / "song.wav", "song", 0, 0, 20000),
            asset("broken", *media / "broken.mov", "video", 320, 180, 1000)};
  }
  // n stills of 200 ms each, joined by cuts, with one song under them.
  static RunExportRequest stills_job(std::string kind, const std::filesystem::path& out, std::size_t n) {
    std::vector<VideoSegmentInput> video;
    // Clip i covers i * 200 to (i + 1) * 200 ms, so 30 stills end at 6000 ms, which is also the
    // request's total.
    for (std::size_t i = 0; i < n; ++i)
      video.push_back(visual("c" + std::to_string(i), "still", i * 200, (i + 1) * 200));
    std::vector<AudioSegmentInput> audio;
    if (kind == "muxed") audio.push_back(sound("song", "song", 0, n * 200));
    return request(std::move(kind), out, n * 200, video, audio, assets());
  }

  static inline TempDir* media = nullptr;
  TempDir dir{"segmented"};
};

// ---------------------------------------------------------------------------
// Sync: every clip opens with a white frame and the music beeps at each clip
// start; flash and beep must agree in the finished file, and the flashes must
// sit exactly on the clip starts.

struct SyncTimeline {
  RunExportRequest request;
  std::vector<std::uint64_t> starts_ms;
};

// Lays the clips end to end, records each start and makes the beeps from the same starts. The six
// lengths add up to 2550 ms: 12 clips last 5100 ms, 34 last 14350 ms. All are under the flash
// clip's 1000 ms, so no slot runs out of source.
SyncTimeline sync_timeline(const std::filesystem::path& out, std::size_t clips, const std::filesystem::path& beeps,
                           std::vector<ExportAssetInput> assets) {
  // Slot lengths that do not divide into whole frames at 30 fps, so that any
  // rounding that accumulates over the cuts shows as drift.
  const std::uint64_t lengths[] = {300, 433, 500, 367, 600, 350};
  SyncTimeline t;
  std::vector<VideoSegmentInput> video;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < clips; ++i) {
    const std::uint64_t len = lengths[i % std::size(lengths)];
    t.starts_ms.push_back(at);
    auto seg = visual("clip" + std::to_string(i), "flash", at, at + len);
    // Each clip must open on source frame 0, the only white one, or it would show no flash.
    seg.source_start_ms = 0;
    video.push_back(seg);
    at += len;
  }
  std::vector<double> beep_times;
  for (auto s : t.starts_ms) beep_times.push_back(static_cast<double>(s) / 1000.0);
  // One second beyond the timeline keeps the sound from ending before the picture; the asset's
  // duration of at + 1000 states the same length.
  make_beep_track(beeps, static_cast<double>(at) / 1000.0 + 1.0, beep_times);
  assets.push_back(asset("beeps", beeps, "song", 0, 0, at + 1000));
  t.request = request("muxed", out, at, video, {sound("music", "beeps", 0, at)}, std::move(assets));
  return t;
}

// A failed ASSERT in here ends only this function; the calling test goes on.
void expect_in_sync(const std::filesystem::path& out, const SyncTimeline& t) {
  const auto flashes = bright_frames(out);
  const auto beeps = sound_onsets(out);
  auto show = [](const auto& v) {
    std::string text;
    for (const auto& x : v) text += std::to_string(x) + " ";
    return text;
  };
  SCOPED_TRACE("flash frames: " + show(flashes) + "\nbeeps: " + show(beeps));
  ASSERT_EQ(flashes.size(), t.starts_ms.size());
  ASSERT_EQ(beeps.size(), t.starts_ms.size());
  for (std::size_t i = 0; i < flashes.size(); ++i) {
    // The clip starting at s ms opens on the first frame at or after s.
    const auto expected_frame = static_cast<int>((t.starts_ms[i] * 30 + 999) / 1000);
    // Rounded up in whole numbers: the third clip starts at 300 + 433 = 733 ms, and (733 * 30 +
    // 999) / 1000 = 22, the frame at 733.3 ms.
    EXPECT_NEAR(flashes[i], expected_frame, 1) << "clip " << i;
    // One frame of tolerance, since a flash has to wait for the next frame, plus 2 ms for the
    // beep's gate, which opens in steps of about 1.5 ms.
    EXPECT_NEAR(static_cast<double>(flashes[i]) / 30.0, beeps[i], 1.0 / 30.0 + 0.002) << "clip " << i;
  }
  // The frame count is rounded up too: 14350 ms are 430.5 frames, so 431 are expected.
  const auto facts = probe_media(out);
  ASSERT_TRUE(facts.video);
  // Every frame that starts before the end of the timeline.
  EXPECT_EQ(facts.video->frames, static_cast<std::int64_t>((t.request.job.ir.total_duration_ms * 30 + 999) / 1000));
}

TEST_F(SegmentedExport, SinglePassStaysInSync) {
  const auto out = dir / "sync-single.mp4";
  const auto t = sync_timeline(out, 12, dir / "beeps.wav", assets());
  auto result = run_export_blocking(session, t.request, nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  expect_in_sync(out, t);
}

TEST_F(SegmentedExport, SegmentedWithChunkPassesStaysInSync) {
  ScopedEnv lossless("SLIDESHOW_SEGMENT_CODEC", "ffv1");
  // 34 / 8 rounds up to five batches, and their five results fit one final pass.
  ScopedEnv fan_in("SLIDESHOW_STITCH_MAX_INPUTS", "8");
  const auto out = dir / "sync-segmented.mp4";
  const auto t = sync_timeline(out, 34, dir / "beeps.wav", assets());
  auto channel = std::make_shared<RecordingChannel>();
  auto result = run_export_blocking(session, t.request, channel);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  expect_in_sync(out, t);

  // Phases in order, percent never going back, the bands and messages of a
  // two-pass stitch (34 files, fan-in 8: 5 chunks, then the final pass).
  std::vector<std::string> phases;
  double last = 0;
  std::vector<std::string> stitch_messages;
  for (const auto& m : channel->messages()) {
    const std::string phase = m.value("phase", "");
    // Only a change of phase is stored, so a phase that came back after another would appear twice
    // and fail the comparison below.
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
    if (phase == "stitch" && m.contains("message") &&
        (stitch_messages.empty() || stitch_messages.back() != m["message"])) {
      stitch_messages.push_back(m["message"]);
    }
    // Percent is compared outside encode_segments only, starting from 0. The 1e-9 lets equal
    // values that differ by rounding pass.
    if (phase != "encode_segments") {
      EXPECT_GE(m["percent"].get<double>() + 1e-9, last);
      last = m["percent"].get<double>();
    }
  }
  // The reading back of the finished file comes last, as "Finalizing export…".
  EXPECT_EQ(phases, (std::vector<std::string>{"encode_segments", "stitch", "mux", "encode"}));
  EXPECT_EQ(stitch_messages, (std::vector<std::string>{"Stitching batch 1 of 5", "Stitching batch 2 of 5",
                                                       "Stitching batch 3 of 5", "Stitching batch 4 of 5",
                                                       "Stitching batch 5 of 5", "Merging stitched batches…"}));
  EXPECT_EQ(channel->messages().front()["message"], "Encoding 34 clips…");
}

TEST_F(SegmentedExport, VideoOnlyLastsTheTimelineEvenWithAVeryLongOutputPath) {
  // The output path is far longer than one directory entry may be; the
  // segment folder's name must still fit.
  const auto out = dir / std::string(200, 'x') / (std::string(200, 'y') + " é.mp4");
  auto r = stills_job("video_only", out, 30);
  // A last slot longer than the timeline: the file still ends with it.
  r.job.ir.video_segments.back().timeline_end_ms += 1000;
  auto result = run_export_blocking(session, r, nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  const auto facts = probe_media(out);
  ASSERT_TRUE(facts.video);
  EXPECT_FALSE(facts.audio);
  // 30 * 200 ms are 6 s, or 180 frames; had the longer last slot counted, there would be 210.
  EXPECT_EQ(facts.video->frames, 180);
  EXPECT_NEAR(facts.duration, 6.0, 1.0 / 30.0);
}

TEST_F(SegmentedExport, AMuxedJobWithoutSoundIsRefusedBeforeAnySegment) {
  auto r = stills_job("muxed", dir / "silent.mp4", 30);
  // The kind stays muxed while its sound is gone. The empty channel below shows that the refusal
  // came before the first progress message.
  r.job.ir.audio_segments.clear();
  auto channel = std::make_shared<RecordingChannel>();
  auto result = run_export_blocking(session, r, channel);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::InvalidInput);
  EXPECT_EQ(result.failure().message, "Muxed export requires at least one audio segment.");
  EXPECT_TRUE(channel->messages().empty());
}

TEST_F(SegmentedExport, AFailingSegmentStopsTheOthers) {
  const auto out = dir / "failing.mp4";
  auto r = stills_job("muxed", out, 40);
  r.job.ir.video_segments[1].asset_id = "broken";
  auto channel = std::make_shared<RecordingChannel>();
  auto result = run_export_blocking(session, r, channel);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
  const std::string label = "[export kind=muxed video_segments=40 filter_complex_chars=0]";
  // rfind at position 0 tests for a prefix. It asks for the form with an exit status; a run
  // without one would read "ffmpeg failed" instead.
  EXPECT_EQ(result.failure().details.rfind(label + " ffmpeg exited with status ", 0), 0u) << result.failure().details;
  for (const auto& m : channel->messages()) EXPECT_EQ(m["phase"], "encode_segments");
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out.string() + ".partial"));
}

TEST_F(SegmentedExport, AMissingAssetOfASegment) {
  auto r = stills_job("video_only", dir / "unknown.mp4", 30);
  // An unknown id has the same code as an encoder failure, so only the message tells the two
  // apart.
  r.job.ir.video_segments[3].asset_id = "nowhere";
  auto result = run_export_blocking(session, r, nullptr);
  EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
  EXPECT_EQ(result.failure().message, "Asset not found for id 'nowhere'");
}

// Cancel as soon as a message of the given phase arrives.
struct CancelCase {
  const char* phase;
  std::size_t segments;
  const char* fan_in;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.phase; }

class CancelInPhase : public SegmentedExport, public ::testing::WithParamInterface<CancelCase> {};

// The cancel is sent from inside the message callback, so it lands in the named phase without any
// timing. The callback refers to locals of this test, which the blocking call keeps alive while
// the export runs.
TEST_P(CancelInPhase, AnswersCancelledAndLeavesNothing) {
  const auto& c = GetParam();
  ScopedEnv fan_in("SLIDESHOW_STITCH_MAX_INPUTS", c.fan_in);
  const auto out = dir / "cancelled.mp4";
  auto channel = std::make_shared<RecordingChannel>();
  std::atomic<bool> sent{false};
  channel->on_message = [&](const nlohmann::json& m) {
    // exchange lets only the first matching message cancel, even if messages arrive on several
    // threads.
    if (m.value("phase", "") == c.phase && !sent.exchange(true)) {
      EXPECT_EQ(session.cancel().failure().code, ExportErrorCode::Cancelled);
    }
  };
  auto result = run_export_blocking(session, stills_job("muxed", out, c.segments), channel);
  ASSERT_TRUE(sent.load());
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::Cancelled);
  EXPECT_EQ(result.failure().message, "Export cancelled.");
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out.string() + ".partial"));
  // The slot is free again at once.
  EXPECT_EQ(session.cancel_flag(), nullptr);
}

// Three clips report encode, thirty go through segments. With a fan-in of 8, thirty segments need
// a second stitch pass, so work is left when the cancel arrives; with 32 they fit in one.
INSTANTIATE_TEST_SUITE_P(EveryPhase, CancelInPhase,
                         ::testing::Values(CancelCase{"encode", 3, "32"}, CancelCase{"encode_segments", 30, "32"},
                                           CancelCase{"stitch", 30, "8"}, CancelCase{"mux", 30, "32"}),
                         [](const auto& info) { return std::string(info.param.phase); });

// ---------------------------------------------------------------------------
// Pure parts of the plan

TEST(StitchPlan, PassesAndChunks) {
  // chunk_count adds up the chunks of all passes, the final one included: 100 files give 4 + 1 = 5
  // in two passes, 1100 give 35 + 2 + 1 = 38 in three.
  ScopedEnv fan_in("SLIDESHOW_STITCH_MAX_INPUTS", "32");
  EXPECT_EQ(stitch_plan_counts(100).pass_count, 2u);
  EXPECT_EQ(stitch_plan_counts(100).chunk_count, 5u);
  EXPECT_EQ(stitch_plan_counts(30).pass_count, 1u);
  EXPECT_EQ(stitch_plan_counts(30).chunk_count, 1u);
  EXPECT_EQ(stitch_plan_counts(1100).pass_count, 3u);
  EXPECT_EQ(stitch_plan_counts(1100).chunk_count, 38u);
}

TEST(StitchPlan, FanInFromTheEnvironment) {
  // A leading plus is accepted, but a space, a minus sign or trailing text gives the default of
  // 32. 0 and 1 are raised to 2, since joining one file at a time would never reduce their number.
  const std::pair<const char*, std::uint64_t> cases[] = {{"8", 8},   {"+8", 8}, {" 8", 32}, {"8x", 32},
                                                         {"-8", 32}, {"", 32},  {"0", 2},   {"1", 2}};
  for (const auto& [value, expected] : cases) {
    ScopedEnv fan_in("SLIDESHOW_STITCH_MAX_INPUTS", value);
    EXPECT_EQ(stitch_max_inputs(), expected) << "'" << value << "'";
  }
  EXPECT_EQ(stitch_max_inputs(), 32u);
}

TEST(StitchPlan, ChunkSegmentLength) {
  std::vector<VideoSegmentInput> chunk = {visual("a", "x", 0, 5000, "dissolve", 500),
                                          visual("b", "x", 4500, 9500, "dissolve", 500),
                                          visual("c", "x", 9000, 14000, "wipe", 700)};
  // Neighbours overlap by their 500 ms dissolves: 3 * 5000 - 2 * 500 = 14000 ms. Those blends are
  // used up inside the chunk; the last clip's wipe remains as the chunk's own transition.
  const auto seg = chunk_segment(chunk, 30.0);
  EXPECT_EQ(seg.timeline_start_ms, 0u);
  EXPECT_EQ(seg.timeline_end_ms, 14000u);
  EXPECT_EQ(seg.clip_id, "chunk-after-c");
  ASSERT_TRUE(seg.transition_out);
  EXPECT_EQ(seg.transition_out->type, "wipe");
  EXPECT_EQ(chunk_segment({visual("z", "x", 0, 0)}, 30.0).timeline_end_ms, 1u);
}

TEST(StitchPlan, FileNames) {
  // Four digits are a minimum, not a limit: 12345 is written in full.
  EXPECT_EQ(segment_file_name(12, false), "segment-0012.mkv");
  EXPECT_EQ(segment_file_name(12345, true), "segment-12345.mp4");
  EXPECT_EQ(stitch_chunk_file_name(0, 3), "stitch-pass-0-chunk-0003.mkv");
}

TEST(SegmentFolder, NameFitsWhateverThePath) {
  // Slashes, spaces and dots become underscores. The two UTF-8 bytes of é give one underscore, not
  // two.
  EXPECT_EQ(sanitize_path_token("/Volumes/Media/Trip 2024.mp4"), "_Volumes_Media_Trip_2024_mp4");
  EXPECT_EQ(sanitize_path_token("é"), "_");
  // The process id comes right after the prefix; leftover_job_folders relies on that to find this
  // process's folders.
  EXPECT_EQ(job_folder_name(kSegmentFolderPrefix, "/Volumes/Media/Trip 2024.mp4", 4242, 7),
            "slideshow-export-segments-4242-_Volumes_Media_Trip_2024_mp4-7");
  EXPECT_EQ(job_folder_name(kPieceFolderPrefix, "/Volumes/Media/Trip 2024.mp4", 4242, 7),
            "slideshow-export-pieces-4242-_Volumes_Media_Trip_2024_mp4-7");
  for (const std::string_view prefix : kJobFolderPrefixes) {
    // The largest 32-bit id and 64-bit counter leave the least room for the path. The token loses
    // its front, so the end of the file name survives within 255 bytes.
    const std::string longest = job_folder_name(prefix, std::string(4000, 'a') + "/end.mp4", 4294967295L, UINT64_MAX);
    EXPECT_LE(longest.size(), 255u);
    EXPECT_NE(longest.find("_end_mp4-"), std::string::npos);
  }
}

}  // namespace
}  // namespace tessavolta
