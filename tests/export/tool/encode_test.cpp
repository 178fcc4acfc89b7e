/*
 * Pins the exact ffmpeg arguments for each encode profile and the way environment variables change
 * them. The fixture clears those variables around each of its tests, so a test sees only what it
 * sets itself. Most tests compare whole argument lists, which makes order count as much as
 * content. The thread, segment format, worker count and frame rate rules are checked with tables
 * of inputs and expected results.
 */
#include "export/tool/encode.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessavolta {
namespace {

// Each test runs in its own process under ctest; the guard still restores
// the variables so that the tests can run in one process too.
class EncoderEnvironment : public ::testing::Test {
 protected:
  // Clearing before the test matters too: a variable exported in the shell that starts the tests
  // would otherwise change the defaults.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    // A variable that a new test sets must be added here, or its value stays for the tests that
    // follow in the same process.
    for (const char* name : {"SLIDESHOW_SEGMENT_CODEC", "SLIDESHOW_FORCE_LIBX264", "SLIDESHOW_USE_VIDEOTOOLBOX",
                             "SLIDESHOW_EXPORT_WORKERS"}) {
      unsetenv(name);
    }
  }
  static std::vector<std::string> args(EncodeProfile profile) {
    // The first element shows that the function appends and leaves earlier arguments alone. It
    // also puts the codec name at index 2, which some tests read directly.
    std::vector<std::string> out{"keep"};
    append_video_encoder_args(out, profile);
    return out;
  }
};

using Args = std::vector<std::string>;

TEST_F(EncoderEnvironment, SoftwareArgumentsByDefault) {
  EXPECT_EQ(args(EncodeProfile::FinalOutput),
            (Args{"keep", "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"}));
  EXPECT_EQ(args(EncodeProfile::SegmentFast), (Args{"keep", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "26",
                                                    "-threads", "1", "-pix_fmt", "yuv420p"}));
  EXPECT_EQ(args(EncodeProfile::SegmentLossless),
            (Args{"keep", "-c:v", "ffv1", "-level", "3", "-threads", "8", "-slices", "16", "-pix_fmt", "yuv420p"}));
}

TEST_F(EncoderEnvironment, HardwareEncoderWhenAskedEvenWithEmptyOrZero) {
  for (const char* value : {"", "0", "1"}) {
    setenv("SLIDESHOW_USE_VIDEOTOOLBOX", value, 1);
    EXPECT_EQ(args(EncodeProfile::FinalOutput),
              (Args{"keep", "-c:v", "h264_videotoolbox", "-q:v", "55", "-pix_fmt", "yuv420p"}));
    EXPECT_EQ(args(EncodeProfile::SegmentFast),
              (Args{"keep", "-c:v", "h264_videotoolbox", "-q:v", "65", "-pix_fmt", "yuv420p"}));
  }
}

TEST_F(EncoderEnvironment, FinalEncoderThreadsGiveLibx264sLookaheadItsShare) {
  Args out;
  append_final_encoder_threads(out, 8, 1080);
  // Half of 8 threads is 4, and 1080 rows would allow 8, so 4 stands.
  EXPECT_EQ(out, (Args{"-threads", "8", "-x264-params", "lookahead-threads=4"}));
  // The hardware encoder has no such lookahead.
  setenv("SLIDESHOW_USE_VIDEOTOOLBOX", "1", 1);
  // The function appends, so the arguments of the first call have to go first.
  out.clear();
  append_final_encoder_threads(out, 8, 1080);
  EXPECT_EQ(out, (Args{"-threads", "8"}));
}

// The half is rounded up and the rows are rounded down: 3 threads give 2, and 360 rows give 360 /
// 128 = 2 even with 8 threads. The result is at least 1, as 100 rows show.
TEST(LookaheadThreads, HalfTheThreadsAtMostFourAndOnePer128Rows) {
  struct Case {
    unsigned threads;
    std::uint32_t height;
    unsigned expected;
  };
  for (const Case& c : {Case{1, 1080, 1}, Case{2, 1080, 1}, Case{3, 1080, 2}, Case{6, 720, 3}, Case{8, 1080, 4},
                        Case{16, 1080, 4}, Case{16, 2160, 4}, Case{8, 360, 2}, Case{16, 100, 1}}) {
    EXPECT_EQ(lookahead_threads(c.threads, c.height), c.expected) << c.threads << " threads, " << c.height << " rows";
  }
}

TEST_F(EncoderEnvironment, ForcedSoftwareWins) {
  setenv("SLIDESHOW_USE_VIDEOTOOLBOX", "1", 1);
  // An empty value is enough here as well: being set is what counts.
  setenv("SLIDESHOW_FORCE_LIBX264", "", 1);
  EXPECT_EQ(args(EncodeProfile::FinalOutput)[2], "libx264");
}

TEST_F(EncoderEnvironment, LosslessIgnoresTheVariables) {
  // Taken while the variables are still cleared, so it is the baseline for the comparison below.
  const Args plain = args(EncodeProfile::SegmentLossless);
  setenv("SLIDESHOW_USE_VIDEOTOOLBOX", "1", 1);
  setenv("SLIDESHOW_SEGMENT_CODEC", "h264", 1);
  EXPECT_EQ(args(EncodeProfile::SegmentLossless), plain);
}

// The byte 0xff never occurs in UTF-8. Such a value is treated as absent, unlike an empty one,
// which switches the hardware encoder on.
TEST_F(EncoderEnvironment, InvalidUtf8CountsAsNotSet) {
  setenv("SLIDESHOW_USE_VIDEOTOOLBOX", "\xff", 1);
  EXPECT_EQ(args(EncodeProfile::FinalOutput)[2], "libx264");
}

TEST_F(EncoderEnvironment, SegmentCodec) {
  EXPECT_FALSE(segment_codec());
  EXPECT_EQ(segment_format().extension, "mkv");
  // Letter case is ignored but spaces are not trimmed, and any other value here falls back to the
  // lossless format.
  const std::pair<const char*, bool> cases[] = {{"h264", true},  {"H264", true},  {"h264 ", false}, {" h264", false},
                                                {"x264", false}, {"ffv1", false}, {"", false}};
  for (const auto& [value, fast] : cases) {
    setenv("SLIDESHOW_SEGMENT_CODEC", value, 1);
    EXPECT_EQ(segment_codec(), fast) << value;
    const SegmentFormat f = segment_format();
    EXPECT_EQ(f.profile, fast ? EncodeProfile::SegmentFast : EncodeProfile::SegmentLossless);
    EXPECT_EQ(f.extension, fast ? "mp4" : "mkv");
    EXPECT_EQ(f.container, fast ? "mp4" : "matroska");
  }
}

TEST_F(EncoderEnvironment, WorkerCountRule) {
  // The fallback is 7, so an expected 7 means the text was rejected. One leading plus is accepted,
  // 0 is raised to 1, and the largest 64-bit number passes while the next one overflows and is
  // rejected.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"0", 1},  {"+4", 4},   {"64", 64}, {"18446744073709551615", 18446744073709551615ull},
      {" 4", 7}, {"4 ", 7},   {"-4", 7},  {"+", 7},
      {"", 7},   {"four", 7}, {"++4", 7}, {"18446744073709551616", 7}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(concurrency_from(std::string(value), 7u), expected) << '"' << value << '"';
  }
  // Without a text the second number is used, capped at 12; with neither, the result is 1.
  EXPECT_EQ(concurrency_from(std::nullopt, 16u), 12u);
  EXPECT_EQ(concurrency_from(std::nullopt, 8u), 8u);
  EXPECT_EQ(concurrency_from(std::nullopt, std::nullopt), 1u);

  setenv("SLIDESHOW_EXPORT_WORKERS", "+3", 1);
  EXPECT_EQ(segment_encode_concurrency(), 3u);
  unsetenv("SLIDESHOW_EXPORT_WORKERS");
  // The default depends on the machine, so only its bounds can be checked.
  EXPECT_GE(segment_encode_concurrency(), 1u);
  EXPECT_LE(segment_encode_concurrency(), 12u);
}

TEST(OutputFrameRate, SixDecimals) {
  // The zeros are kept, so 25 is written with all its decimals and 29.97 is padded to 29.970000.
  for (const auto& [fps, text] : {std::pair{25.0, "25.000000"}, {29.97, "29.970000"}, {30.0, "30.000000"}}) {
    std::vector<std::string> out;
    append_output_frame_rate(out, fps);
    EXPECT_EQ(out, (std::vector<std::string>{"-r", text}));
  }
}

}  // namespace
}  // namespace tessavolta
