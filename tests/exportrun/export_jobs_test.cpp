// Every job kind rendered by the real ffmpeg and checked with ffprobe.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "process/child_process.h"

#include "export/export.h"
#include "export/output_guard.h"
#include "export/result.h"
#include "export/tool/tool_run.h"
#include "support/environment.h"
#include "support/fixtures.h"
#include "support/requests.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

// One frame at 30 fps in seconds, the tolerance for lengths; multiply by 1000 where a length is in
// milliseconds.
constexpr double kFrame = 1.0 / 30.0;

// The media are generated once for the whole suite and copied into a fresh folder for each test,
// so a test can add or break files without affecting another. The session is a member for the same
// reason: an export slot held in one test cannot block the next.
class ExportJobs : public ::testing::Test {
 protected:
  // Every test its own export slot.
  ExportSession session;
  static void SetUpTestSuite() {
    media = new TempDir("jobs-media");
    make_still(*media / "red.png", 640, 480, {"red"});
    make_still(*media / "tall.png", 300, 600, {"blue"});
    make_still(*media / "wide.jpg", 320, 180, {"green"});
    make_tone(*media / "song.wav", 8.0);
  }
  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }
  void SetUp() override {
    for (const char* name : {"red.png", "tall.png", "wide.jpg", "song.wav"}) {
      std::filesystem::copy_file(*media / name, dir / name);
    }
  }
  // Runs after every test, so successful, refused and failed exports alike have to clear their
  // working folders.
  void TearDown() override { EXPECT_TRUE(leftover_job_folders().empty()); }

  // A pointer rather than an object, so that the folder is made and removed by the suite's set-up
  // and tear-down and not during static initialisation.
  static inline TempDir* media = nullptr;

  std::vector<ExportAssetInput> assets() {
    return {asset("a", dir / "red.png", "image", 640, 480), asset("b", dir / "tall.png", "image", 300, 600),
            asset("c", dir / "wide.jpg", "image"), asset("song", dir / "song.wav", "song", 0, 0, 8000)};
  }
  // Three clips joined by a dissolve and a wipe: 0–2000, 1500–3500, 3000–4500.
  std::vector<VideoSegmentInput> clips() {
    // Each overlap is as long as its transition: 2000 − 1500 and 3500 − 3000 are both 500. The
    // lengths add up to 2000 + 2000 + 1500 − 2 × 500 = 4500 ms, the total that the video tests
    // pass along with these clips.
    return {visual("v1", "a", 0, 2000, "dissolve", 500), visual("v2", "b", 1500, 3500, "wipe", 500),
            visual("v3", "c", 3000, 4500)};
  }

  TempDir dir{"jobs"};
};

// The suffix is added to the whole file name, so "x.mp4" is checked as "x.mp4.partial", next to
// the output.
void expect_no_partial(const std::filesystem::path& output) {
  EXPECT_FALSE(std::filesystem::exists(output.string() + ".partial"));
}

TEST_F(ExportJobs, Muxed) {
  const auto out = dir / "out put.mp4";
  auto channel = std::make_shared<RecordingChannel>();
  auto result = run_export_blocking(
      session, request("muxed", out, 4500, clips(), {sound("s1", "song", 0, 4500)}, assets()), channel);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  EXPECT_EQ(result.success().output_path, out.string());
  EXPECT_NEAR(static_cast<double>(result.success().duration_ms), 4500, 1000 * kFrame);
  const auto facts = probe_media(out);
  ASSERT_TRUE(facts.video && facts.audio);
  EXPECT_EQ(facts.video->codec_name, "h264");
  EXPECT_EQ(facts.video->width, 320);
  EXPECT_EQ(facts.video->height, 180);
  // 4.5 s at 30 fps; a transition that failed to overlap its clips would add 15 frames.
  EXPECT_EQ(facts.video->frames, 135);
  EXPECT_EQ(facts.audio->codec_name, "aac");
  EXPECT_NEAR(facts.duration, 4.5, kFrame);
  expect_no_partial(out);

  const auto messages = channel->messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front()["percent"], 0.0);
  // Three clips of two seconds are cut into pieces encoded side by side;
  // the first message counts them.
  EXPECT_EQ(messages.front()["phase"], "encode_segments");
  // The number of pieces is read from the message and not fixed here; the test only asks for more
  // than one and for a text that agrees with the count.
  const auto pieces = messages.front()["segmentCount"].get<std::uint64_t>();
  EXPECT_GE(pieces, 2u);
  EXPECT_EQ(messages.front()["message"], "Encoding " + std::to_string(pieces) + " clips…");
  // Percentages may repeat but must not fall, across all phases of the export.
  double last = 0;
  for (const auto& m : messages) {
    EXPECT_GE(m["percent"].get<double>(), last);
    last = m["percent"].get<double>();
  }
  EXPECT_GT(last, 90.0);
}

TEST_F(ExportJobs, VideoOnly) {
  // Neither "nested" nor "deeper" exists yet, so the export has to create the whole chain of
  // folders. The null channel also shows that an export runs without anyone listening to its
  // progress.
  const auto out = dir / "nested" / "deeper" / "v.mp4";
  auto result = run_export_blocking(session, request("video_only", out, 4500, clips(), {}, assets()), nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  const auto facts = probe_media(out);
  ASSERT_TRUE(facts.video);
  EXPECT_FALSE(facts.audio);
  EXPECT_EQ(facts.video->frames, 135);
  EXPECT_NEAR(facts.duration, 4.5, kFrame);
}

// The two sounds overlap between 1000 and 2000 ms, so a mix lasts 3 s where playing them one after
// the other would last 4. The clips are passed as well, and must leave no video stream in the
// file.
TEST_F(ExportJobs, AudioOnly) {
  const auto out = dir / "mix.wav";
  auto result = run_export_blocking(session,
                                    request("audio_only", out, 3000, clips(),
                                            {sound("s1", "song", 0, 2000), sound("s2", "song", 1000, 3000)}, assets()),
                                    nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  const auto facts = probe_media(out);
  EXPECT_FALSE(facts.video);
  ASSERT_TRUE(facts.audio);
  EXPECT_EQ(facts.audio->codec_name, "pcm_s16le");
  EXPECT_EQ(facts.audio->sample_rate, 44100);
  EXPECT_EQ(facts.audio->channels, 2);
  EXPECT_NEAR(facts.duration, 3.0, kFrame);
}

// Mean absolute sample level of a WAV file between two times.
double level_between(const std::filesystem::path& wav, double from, double to) {
  // ffmpeg decodes to raw 16-bit mono at 8000 samples a second on its standard output, so a time
  // in seconds times 8000 is a sample index: 0.2 to 0.8 s covers samples 1600 up to 6400.
  auto out = run_process("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", wav.string(), "-ac", "1", "-ar", "8000",
                                    "-f", "s16le", "-"});
  const auto* s = reinterpret_cast<const std::int16_t*>(out->out.data());
  const std::size_t n = out->out.size() / 2;
  // The end is clamped to the samples there are. A start past the end gives an empty range, which
  // the return below turns into 0 instead of a division by zero.
  const auto a = static_cast<std::size_t>(from * 8000), b = std::min(n, static_cast<std::size_t>(to * 8000));
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += std::abs(static_cast<int>(s[i]));
  return b > a ? sum / static_cast<double>(b - a) : 0;
}

TEST_F(ExportJobs, AudioStemFadesOnItsOwnStretchAndReportsToTheEnd) {
  // A 2 s stem of an 8 s file on a 6 s timeline: the fade-out must end at 2 s.
  const auto out = dir / "stem.wav";
  // The "other" sound spans the whole timeline and must not get into the stem; if it did, the file
  // would last 6 s and not 2.
  auto r = request("audio_stem", out, 6000, clips(),
                   {sound("other", "song", 0, 6000), sound("s1", "song", 1000, 3000, 0, 1000)}, assets());
  r.job.clip_id = "s1";
  auto channel = std::make_shared<RecordingChannel>();
  auto result = run_export_blocking(session, r, channel);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  const auto facts = probe_media(out);
  ASSERT_TRUE(facts.audio);
  EXPECT_NEAR(facts.duration, 2.0, kFrame);
  const double middle = level_between(out, 0.2, 0.8);
  // A straight fade over the last second would average about 5 % of the full level in this last
  // tenth, well under the 15 % allowed. A fade placed by the 6 s timeline would not have begun
  // yet, and the tail would be as loud as the middle.
  const double tail = level_between(out, 1.9, 2.0);
  EXPECT_GT(middle, 1000);
  EXPECT_LT(tail, middle * 0.15);
  const auto messages = channel->messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back()["totalDurationMs"], 2000);
  // Progress has to be measured against the stem's own 2000 ms. Against the 6000 ms timeline it
  // would stop near 33 percent.
  EXPECT_GT(messages.back()["percent"].get<double>(), 95.0);
}

// One way to spoil a valid request. `change` is applied to a fresh copy just before the run, and
// both the code and the full message must match.
struct RefusalCase {
  const char* name;
  std::function<void(RunExportRequest&)> change;
  ExportErrorCode code;
  std::string message;
};

TEST_F(ExportJobs, RefusedRequestsTouchNothing) {
  const auto out = dir / "refused.mp4";
  const std::vector<RefusalCase> cases = {
      {"blank path",
       [](auto& r) {
         // Two faults at once: the expected message is the one about the path, which fixes the
         // order of the two checks.
         r.job.output_path = "   ";
         r.job.kind = "gif";
       },
       ExportErrorCode::InvalidInput, "Export output path is required."},
      {"unknown kind", [](auto& r) { r.job.kind = "gif"; }, ExportErrorCode::UnsupportedJob,
       "Unsupported export job kind 'gif'"},
      {"missing file", [&](auto& r) { r.assets.push_back(asset("unused", dir / "gone.png", "image")); },
       ExportErrorCode::AssetNotFound, "Media file not found for export: " + (dir / "gone.png").string()},
      {"loop of links",
       [&](auto& r) {
         // The links point at each other, and the first is made before its target exists, which a
         // symbolic link allows. No clip uses the asset, yet the request is refused: listed files
         // are checked whether used or not.
         std::filesystem::create_symlink(dir / "loop-b.png", dir / "loop-a.png");
         std::filesystem::create_symlink(dir / "loop-a.png", dir / "loop-b.png");
         r.assets.push_back(asset("unused", dir / "loop-a.png", "image"));
       },
       ExportErrorCode::AssetNotFound,
       "Media file is a link that leads back to itself (a loop of links): " + (dir / "loop-a.png").string()},
      {"no video", [](auto& r) { r.job.ir.video_segments.clear(); }, ExportErrorCode::InvalidInput,
       "Muxed export requires at least one video segment."},
      {"zero total", [](auto& r) { r.job.ir.total_duration_ms = 0; }, ExportErrorCode::InvalidInput,
       "Export timeline duration must be greater than zero."},
      {"stem without clip", [](auto& r) { r.job.kind = "audio_stem"; }, ExportErrorCode::InvalidInput,
       "Audio stem export requires clipId."},
      {"stem of unknown clip",
       [](auto& r) {
         r.job.kind = "audio_stem";
         r.job.clip_id = "c9";
       },
       ExportErrorCode::InvalidInput, "Audio segment not found for clipId 'c9'"},
      {"bad size", [](auto& r) { r.job.width = 1; }, ExportErrorCode::InvalidInput,
       "Export dimensions must be greater than zero."},
  };
  for (const auto& c : cases) {
    // Built anew for every case, so a change made by one cannot leak into the next.
    auto r = request("muxed", out, 4500, clips(), {sound("s1", "song", 0, 4500)}, assets());
    c.change(r);
    auto result = run_export_blocking(session, r, nullptr);
    ASSERT_FALSE(result.is_ok()) << c.name;
    EXPECT_EQ(result.failure().code, c.code) << c.name;
    EXPECT_EQ(result.failure().message, c.message) << c.name;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    expect_no_partial(out);
  }
}

TEST_F(ExportJobs, OddFileNames) {
  const std::string name = "it's 100% “ünïcode” clip";
  std::filesystem::copy_file(dir / "red.png", dir / (name + ".png"));
  // The input and output names carry a space, an apostrophe, a percent sign, curly quotes and
  // non-ASCII letters, and the output name also begins with a dash. Such characters can be special
  // to a shell, a filter graph or an option parser, so the names must come through as plain text.
  const auto out = dir / ("-" + name + ".mp4");
  auto result = run_export_blocking(session,
                                    request("video_only", out, 1000, {visual("v", "x", 0, 1000)}, {},
                                            {asset("x", dir / (name + ".png"), "image", 640, 480)}),
                                    nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  EXPECT_EQ(probe_media(out).video->frames, 30);
}

TEST_F(ExportJobs, AlreadyRunning) {
  // Holding the claim stands in for an export in progress, without having to time a real one.
  auto claim = session.claim();
  ASSERT_TRUE(claim);
  auto r = request("muxed", dir / "x.mp4", 4500, clips(), {sound("s1", "song", 0, 4500)}, assets());
  auto missing = r;
  missing.assets.push_back(asset("gone", dir / "gone.png", "image"));
  // The missing file is reported even though the slot is taken, so the request is checked before
  // the slot is asked for.
  EXPECT_EQ(run_export_blocking(session, missing, nullptr).failure().code, ExportErrorCode::AssetNotFound);
  auto result = run_export_blocking(session, r, nullptr);
  EXPECT_EQ(result.failure().code, ExportErrorCode::AlreadyRunning);
  EXPECT_EQ(result.failure().message, "An export is already running.");
  // Being turned away must not disturb the export that holds the slot, whose cancel flag stays
  // down.
  EXPECT_FALSE(claim->cancel_flag()->load());
}

TEST_F(ExportJobs, EncoderFailureNamesTheFileAndKeepsTheLabelAndTheTailInTheDetails) {
  // The file exists, so it passes the check for missing media and the failure comes from ffmpeg
  // itself.
  std::ofstream(dir / "broken.mov") << "not a film";
  const auto out = dir / "broken.mp4";
  auto result = run_export_blocking(
      session,
      request("video_only", out, 1000, {visual("v", "x", 0, 1000)}, {}, {asset("x", dir / "broken.mov", "video")}),
      nullptr);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
  const std::string& m = result.failure().details;
  // A search from the right that may only match at position 0 is a test for a prefix; the
  // character count after it varies with the graph and is left open.
  EXPECT_EQ(m.rfind("[export kind=video_only video_segments=1 filter_complex_chars=", 0), 0u) << m;
  EXPECT_NE(m.find("] ffmpeg exited with status "), std::string::npos) << m;
  EXPECT_GT(m.size(), m.find(": ") + 2);
  const std::string& said = result.failure().message;
  // The message is for the user: it names the file and its folder, while the label and the exit
  // status stay in the details.
  EXPECT_NE(said.find("“broken.mov” in " + dir.str()), std::string::npos) << said;
  EXPECT_EQ(said.find("[export kind="), std::string::npos) << said;
  EXPECT_EQ(said.find("ffmpeg exited"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(out));
  expect_no_partial(out);
}

// Relies on an ffmpeg that cannot encode with VideoToolbox, as is usual away from macOS. The
// encoder's name in the details shows that the variable did select it.
TEST_F(ExportJobs, HardwareEncoderMissingHereIsAnEncoderFailure) {
  ::setenv("SLIDESHOW_USE_VIDEOTOOLBOX", "1", 1);
  auto result = run_export_blocking(
      session, request("video_only", dir / "hw.mp4", 1000, {visual("v", "a", 0, 1000)}, {}, assets()), nullptr);
  ::unsetenv("SLIDESHOW_USE_VIDEOTOOLBOX");
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
  EXPECT_NE(result.failure().details.find("h264_videotoolbox"), std::string::npos) << result.failure().details;
  expect_no_partial(dir / "hw.mp4");
}

TEST_F(ExportJobs, MissingEncoderProgram) {
  ::setenv("SLIDESHOW_FFMPEG_PATH", "/nonexistent/ffmpeg", 1);
  // The variable is cleared straight after the run and before any ASSERT, since a failing ASSERT
  // returns at once and would leave it set for later tests.
  auto result = run_export_blocking(
      session, request("video_only", dir / "n.mp4", 1000, {visual("v", "a", 0, 1000)}, {}, assets()), nullptr);
  ::unsetenv("SLIDESHOW_FFMPEG_PATH");
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed);
  // Only the beginning is compared, because the reason that follows comes from the system.
  EXPECT_EQ(result.failure().details.rfind("Failed to spawn ffmpeg: ", 0), 0u);
  EXPECT_EQ(result.failure().message,
            "The encoder (ffmpeg) could not be started. Reinstall the app, then export again.");
}

}  // namespace
}  // namespace tessavolta

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

// `temp` has to exist, as the directory iterator throws otherwise. Only names that begin with the
// prefix count.
std::vector<std::filesystem::path> leftover_graph_files(const std::filesystem::path& temp) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(temp)) {
    if (e.path().filename().string().rfind("slideshow-export-graph-", 0) == 0) found.push_back(e.path());
  }
  return found;
}

TEST(LongGraphs, ASinglePassOfManyMovesIsNotRefusedBySystemLimits) {
  ExportSession session;
  // 29 moving framings make a graph text longer than one command-line
  // argument may be; it reaches ffmpeg through a file instead.
  TempDir dir("long-graph");
  // A temporary folder of its own: tests running beside it write graph files too.
  const std::filesystem::path temp = dir / "temp";
  // The folder must be there before TMPDIR points at it, since temporary files cannot be created
  // in a missing one.
  std::filesystem::create_directories(temp);
  ScopedEnv own_temp("TMPDIR", temp.string());
  make_still(dir / "p.png", 400, 300, {"teal"});
  std::vector<VideoSegmentInput> video;
  // Clips of 100 ms laid end to end without transitions: 29 × 100 = 2900 ms, which at 30 fps is 87
  // frames, three to a clip.
  for (int i = 0; i < 29; ++i) {
    auto seg = visual("c" + std::to_string(i), "p", static_cast<std::uint64_t>(i) * 100,
                      static_cast<std::uint64_t>(i + 1) * 100);
    seg.transform.mode = "kenBurns";
    // The end position shifts by 0.01 with each clip, from 0.30 to 0.58, so no two moves are the
    // same.
    seg.transform.ken_burns = KenBurnsParamsInput{{1.0, 0.5, 0.5}, {1.3, 0.3 + 0.01 * i, 0.6}, "linear"};
    video.push_back(seg);
  }
  const auto before = leftover_graph_files(temp).size();
  const auto out = dir / "moves.mp4";
  auto result = run_export_blocking(
      session, request("video_only", out, 2900, video, {}, {asset("p", dir / "p.png", "image", 400, 300)}), nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message.substr(0, 500);
  EXPECT_EQ(probe_media(out).video->frames, 87);
  // The graph file has to be removed once the export is done.
  EXPECT_EQ(leftover_graph_files(temp).size(), before);
}

}  // namespace
}  // namespace tessavolta
