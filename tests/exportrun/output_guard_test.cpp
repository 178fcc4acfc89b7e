// Exports that must not touch a user's file and must not run for ever: bad
// output paths, an output that is one of the inputs, undecodable photos,
// clips asked for footage they do not have, and a finished file that is not
// whole. Each case checks that nothing was written, changed or left behind.

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "export/export.h"
#include "export/finished_file_check.h"
#include "export/output_guard.h"
#include "export/paths/single_pass.h"
#include "export/session.h"
#include "export/result.h"
#include "export/tool/tool_run.h"
#include "support/fixtures.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;
namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every entry below `dir` with its bytes (links by their target text), so
// that a case can tell whether anything at all was written or removed.
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      tree[name] = file_bytes(entry.path());
    } else {
      tree[name] = "<dir>";
    }
  }
  return tree;
}

class OutputGuard : public ::testing::Test {
 protected:
  // Every test its own export slot.
  ExportSession session;
  TempDir dir{"output-guard"};
  void SetUp() override {
    make_still(dir / "photo.png", 320, 180, {"red"});
    make_tone(dir / "song.wav", 2.0);
    make_flash_clip(dir / "clip.mp4", 320, 180, 1.0);
    std::ofstream(dir / "victim.txt") << "precious notes";
  }
  std::vector<ExportAssetInput> assets() const {
    return {asset("p", dir / "photo.png", "image"), asset("s", dir / "song.wav", "song", 0, 0, 2000),
            asset("v", dir / "clip.mp4", "video", 320, 180, 1000)};
  }
  RunExportRequest muxed_to(const std::string& output) const {
    auto r = request("muxed", "", 1000, {visual("c1", "p", 0, 1000)}, {sound("a1", "s", 0, 1000)}, assets());
    r.job.output_path = output;
    return r;
  }
  RunExportRequest segmented_to(const std::string& output) const {
    std::vector<VideoSegmentInput> clips;
    for (int i = 0; i < 30; ++i)
      clips.push_back(visual("c" + std::to_string(i), "p", static_cast<std::uint64_t>(i) * 100,
                             static_cast<std::uint64_t>(i + 1) * 100));
    auto r = request("video_only", "", 3000, clips, {}, assets());
    r.job.output_path = output;
    return r;
  }
};

TEST_F(OutputGuard, RefusedOutputPathsTouchNothing) {
  fs::create_directories(dir / "sub");
  fs::create_symlink(dir / "photo.png", dir / "link-to-photo.png");
  fs::create_hard_link(dir / "song.wav", dir / "song-again.wav");
  const std::string d = dir.path().string();
  struct Case {
    const char* name;
    RunExportRequest request;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"nul_character", muxed_to(d + "/victim.txt" + std::string(1, '\0') + ".mp4"), "NUL character"},
      {"relative", muxed_to("out.mp4"), "must be absolute: out.mp4"},
      {"dot_relative", muxed_to("./sub/out.mp4"), "must be absolute"},
      {"trailing_separator", muxed_to(d + "/sub/"), "must name a file: " + d + "/sub/"},
      {"dot_at_end", muxed_to(d + "/sub/."), "must name a file"},
      {"dot_dot_at_end", muxed_to(d + "/sub/.."), "must name a file"},
      {"existing_folder", muxed_to(d + "/sub"), "must name a file"},
      {"the_photo", muxed_to(d + "/photo.png"), "replace one of its media files: " + d + "/photo.png"},
      {"the_song", muxed_to(d + "/song.wav"), "song.wav"},
      {"the_clip", muxed_to(d + "/clip.mp4"), "clip.mp4"},
      {"through_dot_dot", muxed_to(d + "/sub/../photo.png"), "photo.png"},
      {"through_a_link", muxed_to(d + "/link-to-photo.png"), "photo.png"},
      {"a_hard_link", muxed_to(d + "/song-again.wav"), "song.wav"},
      {"segmented", segmented_to(d + "/photo.png"), "photo.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = tree_of(dir.path());
    const auto result = run_export_blocking(session, c.request, nullptr);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.failure().code, ExportErrorCode::InvalidInput);
    EXPECT_NE(result.failure().message.find(c.message_part), std::string::npos) << result.failure().message;
    EXPECT_EQ(tree_of(dir.path()), before);
    EXPECT_TRUE(leftover_job_folders().empty());
  }
}

TEST_F(OutputGuard, OutputThatIsNoRegularFileIsRefusedBeforeAnyWork) {
  const fs::path pipe = dir / "pipe.mp4";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir / "to-null.mp4");
  fs::create_symlink(pipe, dir / "to-pipe.mp4");
  std::vector<fs::path> outputs = {pipe, dir / "to-null.mp4", dir / "to-pipe.mp4"};
  // A device node of its own, where this user may make one.
  if (::mknod((dir / "null-twin.mp4").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
    outputs.push_back(dir / "null-twin.mp4");
  }
  for (const fs::path& output : outputs) {
    SCOPED_TRACE(output.filename().string());
    const auto before = tree_of(dir.path());
    const auto result = run_export_blocking(session, muxed_to(output.string()), nullptr);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.failure().code, ExportErrorCode::InvalidInput);
    EXPECT_NE(result.failure().message.find("not a device, pipe or socket: " + output.string()), std::string::npos)
        << result.failure().message;
    EXPECT_EQ(tree_of(dir.path()), before);
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
  }
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
}

TEST_F(OutputGuard, FrameRatesNoExportCanMeanAreRefusedAtOnce) {
  struct Case {
    const char* name;
    std::optional<double> job_fps;
    double canvas_fps;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a_thousandth", 0.001, 30.0, "not 0.001."},
      {"zero", std::nullopt, 0.0, "not 0."},
      {"negative", -25.0, 30.0, "not -25."},
      {"a_billion", 1e9, 30.0, "not 1000000000."},
      {"just_above", 240.5, 30.0, "not 240.5."},
      {"just_below", 0.99, 30.0, "not 0.99."},
      {"no_number", std::numeric_limits<double>::quiet_NaN(), 30.0, "not NaN."},
      {"canvas_only", std::nullopt, 1000.0, "not 1000."},
  };
  for (const char* kind : {"muxed", "video_only"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + " " + c.name);
      auto r = muxed_to((dir / "film.mp4").string());
      r.job.kind = kind;
      r.job.fps = c.job_fps;
      r.job.ir.canvas.fps = c.canvas_fps;
      const auto before = tree_of(dir.path());
      const auto result = run_export_blocking(session, r, nullptr);
      ASSERT_FALSE(result.is_ok());
      EXPECT_EQ(result.failure().code, ExportErrorCode::InvalidInput);
      EXPECT_EQ(result.failure().message, "Export frame rate must be between 1 and 240 frames per second, " + c.shown);
      EXPECT_EQ(tree_of(dir.path()), before);
    }
  }
}

TEST_F(OutputGuard, PartialTwinOfTheOutputIsNeverAnInput) {
  // The partial file is deleted before the encoder runs: an input of that
  // name would be lost.
  fs::copy_file(dir / "photo.png", dir / "film.mp4.partial");
  auto r = muxed_to((dir / "film.mp4").string());
  r.assets.push_back(asset("p2", dir / "film.mp4.partial", "image"));
  const auto before = tree_of(dir.path());
  const auto result = run_export_blocking(session, r, nullptr);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::InvalidInput);
  EXPECT_NE(result.failure().message.find("film.mp4.partial"), std::string::npos) << result.failure().message;
  EXPECT_EQ(tree_of(dir.path()), before);
}

TEST_F(OutputGuard, MediaPathWithNulIsNotFound) {
  auto r = muxed_to((dir / "film.mp4").string());
  r.assets[0].path = (dir / "photo.png").string() + std::string(1, '\0') + "x";
  const auto before = tree_of(dir.path());
  const auto result = run_export_blocking(session, r, nullptr);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.failure().code, ExportErrorCode::AssetNotFound);
  EXPECT_EQ(tree_of(dir.path()), before);
}

TEST_F(OutputGuard, WorkThatCouldNeverEndIsRefusedAtOnce) {
  // An interrupted copy: the first 300 bytes of a real JPEG.
  make_still(dir / "whole.jpg", 640, 360, {"blue"});
  {
    const std::string bytes = file_bytes(dir / "whole.jpg");
    std::ofstream(dir / "cut short.jpg", std::ios::binary) << bytes.substr(0, 300);
    std::ofstream(dir / "empty.jpg", std::ios::binary);
  }
  const std::string d = dir.path().string();
  auto with = [&](std::vector<VideoSegmentInput> clips, std::vector<ExportAssetInput> extra, const char* kind) {
    auto r = request(kind, dir / "film.mp4", 2000, std::move(clips), {sound("a1", "s", 0, 2000)}, assets());
    r.assets.insert(r.assets.end(), extra.begin(), extra.end());
    return r;
  };
  VideoSegmentInput late = visual("late", "v", 1000, 2000);
  late.source_start_ms = 5000;
  VideoSegmentInput late_unknown = late;
  late_unknown.asset_id = "v-unknown";
  // Inside the clip's last frame: its container lasts 1000 ms, its last
  // frame starts at 967 ms.
  VideoSegmentInput in_last_frame = late;
  in_last_frame.source_start_ms = 990;
  VideoSegmentInput inverted = visual("backwards", "p", 1500, 500);
  ExportAssetInput unknown = asset("v-unknown", dir / "clip.mp4", "video");
  unknown.duration_ms.reset();
  struct Case {
    const char* name;
    RunExportRequest request;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"truncated_photo",
       with({visual("c1", "p", 0, 1000), visual("c2", "cut", 1000, 2000)},
            {asset("cut", dir / "cut short.jpg", "image")}, "muxed"),
       "Photo cannot be decoded: " + d + "/cut short.jpg"},
      {"empty_photo_video_only",
       with({visual("c1", "e", 0, 2000)}, {asset("e", dir / "empty.jpg", "image")}, "video_only"), "empty.jpg"},
      {"truncated_photo_in_a_long_job",
       [&] {
         std::vector<VideoSegmentInput> clips;
         for (int i = 0; i < 30; ++i)
           clips.push_back(visual("c" + std::to_string(i), i == 17 ? "cut" : "p", static_cast<std::uint64_t>(i) * 60,
                                  static_cast<std::uint64_t>(i + 1) * 60));
         auto r = with(clips, {asset("cut", dir / "cut short.jpg", "image")}, "video_only");
         r.job.ir.total_duration_ms = 1800;
         return r;
       }(),
       "cut short.jpg"},
      {"source_start_past_the_end", with({visual("c1", "p", 0, 1000), late}, {}, "muxed"),
       "Video clip 'late' has no footage at 5000 ms of " + d + "/clip.mp4"},
      {"source_start_past_the_end_length_unknown", with({visual("c1", "p", 0, 1000), late_unknown}, {unknown}, "muxed"),
       "'late'"},
      {"source_start_inside_the_last_frame", with({visual("c1", "p", 0, 1000), in_last_frame}, {}, "muxed"),
       "no footage at 990 ms"},
      {"end_before_start", with({visual("c1", "p", 0, 1500), inverted}, {}, "muxed"),
       "Video segment 'backwards' ends at 500 ms, before its start at 1500 ms."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = tree_of(dir.path());
    const auto result = run_export_blocking(session, c.request, nullptr);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.failure().code, ExportErrorCode::InvalidInput);
    EXPECT_NE(result.failure().message.find(c.message_part), std::string::npos) << result.failure().message;
    // A file that yields no frame is named in the message; what the decoder
    // said goes to the details.
    if (c.message_part.starts_with("Photo") || c.message_part.find("no footage") != std::string::npos) {
      EXPECT_NE(result.failure().details.find("ffmpeg found no frame in " + d + "/"), std::string::npos)
          << result.failure().details;
    }
    EXPECT_EQ(tree_of(dir.path()), before);
    EXPECT_TRUE(leftover_job_folders().empty());
  }
}

TEST_F(OutputGuard, ClipsWithFootageAndWholePhotosStillExport) {
  // The checks above must not refuse what renders: a clip started inside
  // its footage, a photo read whole, the same photo shown twice.
  VideoSegmentInput clip = visual("v1", "v", 1000, 2000);
  clip.source_start_ms = 500;
  auto r =
      request("muxed", dir / "out" / "film.mp4", 2500,
              {visual("c1", "p", 0, 1000), clip, visual("c3", "p", 2000, 2500)}, {sound("a1", "s", 0, 2000)}, assets());
  const auto result = run_export_blocking(session, r, nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  EXPECT_NEAR(static_cast<double>(result.success().duration_ms), 2500.0, 40.0);
  EXPECT_FALSE(fs::exists(dir / "out" / "film.mp4.partial"));
}

// Music that runs on past the pictures: the video stream stops with the
// visual track, and the file is kept.
TEST_F(OutputGuard, PicturesEndingBeforeTheMusicStillExport) {
  const auto r = request("muxed", dir / "out" / "film.mp4", 2000, {visual("c1", "p", 0, 1000)},
                         {sound("a1", "s", 0, 2000)}, assets());
  const auto result = run_export_blocking(session, r, nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  EXPECT_NEAR(static_cast<double>(result.success().duration_ms), 2000.0, 40.0);
}

// A file that ffprobe reads but that lasts too little, or cannot be read.
TEST_F(OutputGuard, FinishedFileCheckReadsTheFileBack) {
  const auto good =
      request("muxed", dir / "good.mp4", 1000, {visual("c1", "p", 0, 1000)}, {sound("a1", "s", 0, 1000)}, assets());
  ASSERT_TRUE(run_export_blocking(session, good, nullptr).is_ok());
  const auto wav = request("audio_only", dir / "good.wav", 1000, {}, {sound("a1", "s", 0, 1000)}, assets());
  ASSERT_TRUE(run_export_blocking(session, wav, nullptr).is_ok());
  const std::string mp4_bytes = file_bytes(dir / "good.mp4");
  std::ofstream(dir / "cut.mp4", std::ios::binary) << mp4_bytes.substr(0, mp4_bytes.size() * 7 / 10);
  std::ofstream(dir / "noindex.mp4", std::ios::binary) << mp4_bytes.substr(mp4_bytes.size() / 2);

  auto expect_for = [](const RunExportRequest& r, std::uint64_t total) {
    auto copy = r;
    copy.job.ir.total_duration_ms = total;
    return finished_file_expectation(copy);
  };
  struct Case {
    const char* name;
    fs::path file;
    FinishedFileExpectation expected;
    std::string problem;  // empty: the file passes
  };
  const std::vector<Case> cases = {
      {"whole_mp4", dir / "good.mp4", expect_for(good, 1000), ""},
      {"whole_wav", dir / "good.wav", expect_for(wav, 1000), ""},
      // Its index is in front (faststart), so the player finds the index and
      // the data ends early.
      {"mp4_cut_short", dir / "cut.mp4", expect_for(good, 1000), "Finished export file is damaged: "},
      {"mp4_without_its_index", dir / "noindex.mp4", expect_for(good, 1000), "ffprobe exited with exit status: 1"},
      {"mp4_too_short_for_its_timeline", dir / "good.mp4", expect_for(good, 2000), "lasts"},
      {"wav_too_short_for_its_timeline", dir / "good.wav", expect_for(wav, 1100), "instead of 1100 ms"},
      {"wav_too_long_for_its_timeline", dir / "good.wav", expect_for(wav, 900), "instead of 900 ms"},
      {"wav_where_a_video_belongs", dir / "good.wav", expect_for(good, 1000), "has no video stream"},
      {"not_there", dir / "missing.mp4", expect_for(good, 1000), "damaged"},
  };
  // Read whole, and with the video's packets only counted (as where each
  // was decoded in the piece it was copied from): the same verdicts.
  for (const bool decode_video : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (decode_video ? "" : ", video counted"));
      const auto problem = finished_file_error(c.file, c.expected, nullptr, nullptr, {.decode_video = decode_video});
      if (c.problem.empty()) {
        EXPECT_FALSE(problem) << *problem;
      } else {
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      }
    }
  }
}

TEST_F(OutputGuard, SilentVideoShorterThanItsTimelineIsWhole) {
  // Music longer than the pictures: a video-only file ends with its
  // pictures, and that is what the job renders.
  const auto r = request("video_only", dir / "short.mp4", 3000,
                         {visual("c1", "p", 0, 1000, "dissolve", 300), visual("c2", "p", 700, 1700)}, {}, assets());
  const auto result = run_export_blocking(session, r, nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  EXPECT_NEAR(static_cast<double>(result.success().duration_ms), 1700.0, 34.0);
}

TEST_F(OutputGuard, CancelDuringTheReadBackStopsItAndFreesTheSession) {
  // An ffprobe that hangs in the read-back of the finished file (and only
  // there), telling the test when it is reached.
  const fs::path mark = dir / "reading-back";
  const fs::path tool = dir / "hanging-ffprobe.sh";
  std::ofstream(tool) << "#!/bin/sh\ncase \"$*\" in *-count_packets*) : > '" << mark.string()
                      << "'; exec sleep 600;; esac\nexec ffprobe \"$@\"\n";
  fs::permissions(tool, fs::perms::owner_all);
  ::setenv("SLIDESHOW_FFPROBE_PATH", tool.c_str(), 1);
  auto claim = session.claim();
  ASSERT_TRUE(claim);
  const auto r = muxed_to((dir / "film.mp4").string());
  std::optional<ExportRunResult> answer;
  std::thread run([&, held = std::move(*claim)] { answer = run_single_pass_export(nullptr, r, held); });
  claim.reset();
  while (!fs::exists(mark)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto reply = session.cancel();
  ASSERT_FALSE(reply.is_ok());
  EXPECT_EQ(reply.failure().code, ExportErrorCode::Cancelled);
  // Asked for after the cancel answered, a new export is not told that one
  // is running.
  auto next = session.claim();
  EXPECT_TRUE(next);
  next.reset();
  run.join();
  ::unsetenv("SLIDESHOW_FFPROBE_PATH");
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->is_ok());
  EXPECT_EQ(answer->failure().code, ExportErrorCode::Cancelled);
  EXPECT_FALSE(fs::exists(dir / "film.mp4"));
}

// The hidden partial files in `folder`: what an export writes beside its
// output before it is whole.
std::vector<std::string> hidden_partials(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.ends_with(".partial")) found.push_back(name);
  }
  return found;
}

TEST_F(OutputGuard, TheUsersOwnPartialNamedFileIsKept) {
  std::ofstream(dir / "film.mp4.partial") << "the user's draft";
  std::ofstream(dir / "film.wav.partial") << "the user's take";
  auto channel = std::make_shared<RecordingChannel>();
  std::vector<std::string> seen;
  channel->on_message = [&](const nlohmann::json&) {
    for (auto& name : hidden_partials(dir.path())) seen.push_back(name);
  };
  const auto muxed = run_export_blocking(session, muxed_to((dir / "film.mp4").string()), channel);
  ASSERT_TRUE(muxed.is_ok()) << muxed.failure().message;
  const auto wav = run_export_blocking(
      session, request("audio_only", dir / "film.wav", 1000, {}, {sound("a1", "s", 0, 1000)}, assets()), channel);
  ASSERT_TRUE(wav.is_ok()) << wav.failure().message;
  EXPECT_EQ(file_bytes(dir / "film.mp4.partial"), "the user's draft");
  EXPECT_EQ(file_bytes(dir / "film.wav.partial"), "the user's take");
  // While it ran, the export wrote under a hidden name of its own, with a
  // random part; none is left.
  ASSERT_FALSE(seen.empty());
  for (const auto& name : seen) {
    EXPECT_TRUE(name.starts_with(".film.mp4.") || name.starts_with(".film.wav.")) << name;
    EXPECT_GT(name.size(), std::string(".film.mp4..partial").size() + 8) << name;
  }
  EXPECT_TRUE(hidden_partials(dir.path()).empty());
}

TEST_F(OutputGuard, AFolderThatCannotBeWrittenIsRefusedBeforeAnyEncoding) {
  const fs::path folder = dir / "read-only";
  fs::create_directories(folder);
  // The superuser writes into any folder its modes forbid: a read-only
  // mount stops everyone.
  const bool mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=65536") == 0;
  if (!mounted) {
    if (::geteuid() == 0) GTEST_SKIP() << "no read-only mount: " << std::strerror(errno);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  struct Case {
    const char* name;
    RunExportRequest request;
  };
  const std::vector<Case> cases = {
      {"single_pass", muxed_to((folder / "film.mp4").string())},
      {"long_job", segmented_to((folder / "film.mp4").string())},
      {"sound", request("audio_only", folder / "film.wav", 1000, {}, {sound("a1", "s", 0, 1000)}, assets())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto channel = std::make_shared<RecordingChannel>();
    const auto result = run_export_blocking(session, c.request, channel);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.failure().code, ExportErrorCode::InvalidInput);
    EXPECT_NE(result.failure().message.find("the folder " + folder.string() + " cannot be written"), std::string::npos)
        << result.failure().message;
    // Refused before the first progress report of any encoder.
    EXPECT_TRUE(channel->messages().empty());
    EXPECT_TRUE(fs::is_empty(folder));
  }
  if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
  fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(OutputGuard, OddButRenderableJobsStillFinish) {
  // What the reader lets through and the engine renders must still pass the
  // read-back: a stem of an empty stretch, a track of one empty clip, an
  // empty clip between two others.
  auto stem = request("audio_stem", dir / "stem.wav", 2000, {}, {sound("a1", "s", 1500, 500)}, assets());
  stem.job.clip_id = "a1";
  struct Case {
    const char* name;
    RunExportRequest request;
  };
  const std::vector<Case> cases = {
      {"stem_of_an_empty_stretch", stem},
      {"one_empty_clip", request("video_only", dir / "empty.mp4", 2000, {visual("c1", "p", 0, 0)}, {}, assets())},
      {"empty_clip_between_two",
       request("muxed", dir / "gap.mp4", 2000,
               {visual("c1", "p", 0, 1000), visual("c2", "p", 1000, 1000), visual("c3", "p", 1000, 2000)},
               {sound("a1", "s", 0, 2000)}, assets())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run_export_blocking(session, c.request, nullptr);
    ASSERT_TRUE(result.is_ok()) << result.failure().message;
    EXPECT_TRUE(fs::exists(c.request.job.output_path));
    EXPECT_FALSE(fs::exists(c.request.job.output_path + ".partial"));
  }
}

}  // namespace
}  // namespace tessavolta
