/*
 * Checks the probing of media files through ffprobe, from the path a caller passes to the facts or
 * error that come back. The first tests run the real tool on small files generated on the spot. A
 * fixture then replaces the tool, through its environment variable, with a shell script that
 * prints a chosen report, which reaches broken JSON, bad exit codes and missing fields. The last
 * group calls the parser and the derivation of facts directly on text, so it starts no process.
 * Many error cases compare the exact message, so a change of wording shows up here.
 */
#include "probe/ffprobe.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "media/media_binary.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A fatal gtest assertion can stand only in a function that returns nothing, so a failed probe is
// recorded with ADD_FAILURE and an empty probe is returned. The calling test keeps running.
MediaProbe probe_ok(const std::string& path, const std::string& kind) {
  const ProbeResult r = probe_media_file(path, kind);
  if (!r.is_ok()) {
    ADD_FAILURE() << kind << " probe of " << path << " failed: " << r.error().message;
    return {};
  }
  return r.probe();
}

ProbeError probe_error(const std::string& path, const std::string& kind) {
  const ProbeResult r = probe_media_file(path, kind);
  if (r.is_ok()) {
    ADD_FAILURE() << kind << " probe of " << path << " unexpectedly succeeded";
    return {};
  }
  return r.error();
}

// ---- real media -----------------------------------------------------------

TEST(Probe, VideoWithRotationKeepsItsStoredSize) {
  TempDir dir;
  const std::string plain = dir.file("plain.mp4");
  const std::string rotated = dir.file("rotated.mp4");
  testing::make_video(plain, 1.0, false, 64, 48);
  // Copying the stream changes its metadata only, so the stored frames stay 64 by 48 and the
  // quarter turn must show in rotation alone, not as swapped sides.
  testing::ffmpeg_or_fail({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated});
  const MediaProbe p = probe_ok(rotated, "video");
  EXPECT_EQ(p.width, 64u);
  EXPECT_EQ(p.height, 48u);
  EXPECT_EQ(p.rotation, 90);
  EXPECT_EQ(p.duration_ms, 1000u);
  EXPECT_EQ(p.has_audio_stream, false);
  EXPECT_EQ(p.sample_rate, std::nullopt);
  EXPECT_EQ(p.channels, std::nullopt);
  EXPECT_EQ(probe_ok(plain, "video").rotation, std::nullopt);
}

TEST(Probe, SongDurationIsRoundedToTheNearestMillisecond) {
  TempDir dir;
  const std::string song = dir.file("song.wav");
  testing::make_song(song, 1.000625, 16000);  // 16010 samples: 1000.625 ms
  // The rounding is tested only if the tool really prints this fraction: 1000.625 ms has to become
  // 1001, where cutting it off would give 1000.
  ASSERT_EQ(testing::ffprobe_report(song)["format"]["duration"], "1.000625");
  const MediaProbe p = probe_ok(song, "song");
  EXPECT_EQ(p.duration_ms, 1001u);
  EXPECT_EQ(p.sample_rate, 16000u);
  EXPECT_EQ(p.channels, 1u);
  EXPECT_EQ(p.has_audio_stream, true);
  EXPECT_EQ(p.width, std::nullopt);
  EXPECT_EQ(p.rotation, std::nullopt);
  EXPECT_EQ(probe_file_duration_ms(song), 1001u);
}

TEST(Probe, VideoWithSoundReportsBothStreams) {
  TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  testing::make_video(clip, 1.0, true);
  const MediaProbe p = probe_ok(clip, "video");
  EXPECT_EQ(p.has_audio_stream, true);
  EXPECT_EQ(p.sample_rate, 16000u);
  EXPECT_EQ(p.width, 64u);
  EXPECT_TRUE(probe_media_file(clip, "song").is_ok());  // a soundtrack is a song
}

TEST(Probe, StillImageNeedsOnlyItsSize) {
  TempDir dir;
  const std::string still = dir.file("photo.png");
  testing::make_still(still, 40, 30);
  const MediaProbe p = probe_ok(still, "image");
  EXPECT_EQ(p.width, 40u);
  EXPECT_EQ(p.height, 30u);
  EXPECT_EQ(p.has_audio_stream, false);
}

TEST(Probe, HeaderOnlyPicturesHaveNoSize) {
  // Interrupted copies of a real JPEG: the header is there, the picture is
  // not, and ffprobe reports it as 0 by 0.
  TempDir dir;
  const std::string whole = dir.file("whole.jpg");
  testing::make_still(whole, 640, 480);
  std::ifstream in(whole, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. The file has to
  // be longer than 1000 bytes, since substr returns the whole of a shorter one and the last cut
  // would then be no cut.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::size_t keep : {300u, 600u, 1000u}) {
    SCOPED_TRACE(keep);
    const std::string cut = dir.file("cut-" + std::to_string(keep) + ".jpg");
    testing::write_file(cut, bytes.substr(0, keep));
    const ProbeError e = probe_error(cut, "image");
    // ffprobe itself succeeds here, so the code is Unsupported and not FfprobeFailed: the report
    // was read and lacks a usable size.
    EXPECT_EQ(e.code, ProbeErrorCode::Unsupported);
    EXPECT_EQ(e.message, "Image probe missing dimensions for " + cut);
  }
}

TEST(Probe, WrongKindsAreUnsupported) {
  TempDir dir;
  const std::string mp3 = dir.file("song.mp3");
  const std::string silent = dir.file("silent.mp4");
  testing::make_song(mp3, 0.5, 44100);
  testing::make_video(silent, 0.5, false);
  // The unknown kinds are tried on a file that can be probed, because a failing probe would be
  // reported before the kind. "Video" is among them, so kinds are compared with case, and an empty
  // kind does not fall back to a default.
  struct Case {
    std::string path, kind, message;
  } cases[] = {
      {mp3, "image", "Image probe requires a video stream: " + mp3},
      {mp3, "video", "Video probe requires a video stream: " + mp3},
      {silent, "song", "Song probe requires an audio stream: " + silent},
      {silent, "photo", "Unsupported media kind 'photo' for " + silent},
      {silent, "", "Unsupported media kind '' for " + silent},
      {silent, "Video", "Unsupported media kind 'Video' for " + silent},
  };
  for (const auto& c : cases) {
    const ProbeError e = probe_error(c.path, c.kind);
    EXPECT_EQ(e.code, ProbeErrorCode::Unsupported) << c.kind;
    EXPECT_EQ(e.message, c.message);
  }
}

TEST(Probe, MissingFileIsNotFoundWhateverTheKind) {
  TempDir dir;
  const std::string missing = dir.file("gone.mp4");
  // "photo" is no known kind, yet the missing file is what gets reported, so the path check comes
  // before the kind check.
  for (const char* kind : {"video", "photo"}) {
    const ProbeError e = probe_error(missing, kind);
    EXPECT_EQ(e.code, ProbeErrorCode::NotFound);
    EXPECT_EQ(e.message, "Media file not found: " + missing);
  }
  EXPECT_EQ(probe_file_duration_ms(missing), 0u);
}

TEST(Probe, DirectoryIsRejectedBeforeAnyToolRuns) {
  TempDir dir;
  const std::string marker = dir.file("ran");
  testing::write_script(dir.file("ffprobe"), "#!/bin/sh\ntouch '" + marker + "'\n");
  ScopedEnv env(kFfprobePathVariable, dir.file("ffprobe"));
  const ProbeError e = probe_error(dir.str(), "video");
  EXPECT_EQ(e.code, ProbeErrorCode::Unsupported);
  EXPECT_EQ(e.message, "Expected a media file, got directory: " + dir.str());
  EXPECT_FALSE(testing::file_exists(marker));
}

TEST(Probe, DirectoryGivesNoDuration) {
  TempDir dir;
  EXPECT_EQ(probe_file_duration_ms(dir.str()), 0u);
}

TEST(Probe, UnreadableAndCorruptFilesFailInTheTool) {
  TempDir dir;
  // The tests run as root, so file modes cannot make a file unreadable. A
  // link to /proc/self/mem has metadata but every read of it fails (EIO).
  const std::string unreadable = dir.file("unreadable.mp4");
  std::filesystem::create_symlink("/proc/self/mem", unreadable);
  const std::string corrupt = dir.file("corrupt.mp4");
  std::string noise(4096, '\0');
  // The filler is computed, so each run has the same bytes: for i = 1, 7919 >> 3 is 989, whose low
  // byte is 221.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
  testing::write_file(corrupt, noise);
  for (const auto& path : {unreadable, corrupt}) {
    const ProbeError e = probe_error(path, "video");
    EXPECT_EQ(e.code, ProbeErrorCode::FfprobeFailed) << path;
    EXPECT_TRUE(e.message.starts_with("ffprobe exited with exit status: 1 for " + path + ": ")) << e.message;
    EXPECT_EQ(probe_file_duration_ms(path), 0u);
  }
}

TEST(Probe, PercentSignsInANameAreNotASequencePattern) {
  TempDir dir;
  for (const char* name : {"100%done.png", "img%03d.png"}) {
    // The still is made under a plain name and then renamed, because ffmpeg too would take a
    // percent sign in its output name for a pattern. The rename moves it away, so each round makes
    // a new one.
    testing::make_still(dir.file("still.png"), 24, 16);
    std::filesystem::rename(dir.file("still.png"), dir.file(name));
    EXPECT_EQ(probe_ok(dir.file(name), "image").width, 24u) << name;
  }
}

TEST(Probe, RelativePathsAreFilesNotOptionsOrUrls) {
  TempDir dir;
  testing::make_still(dir.file("still.png"), 16, 16);
  std::filesystem::copy_file(dir.file("still.png"), dir.file("-version"));
  std::filesystem::copy_file(dir.file("still.png"), dir.file("http:x.png"));
  // The working directory belongs to the whole process. It has to be restored before dir is
  // destroyed, and a failure in probe_ok does not skip that line because it does not end the test.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.str());
  EXPECT_EQ(probe_ok("-version", "image").width, 16u);
  EXPECT_EQ(probe_ok("http:x.png", "image").width, 16u);
  std::filesystem::current_path(old);
}

// ---- the media inspector check ---------------------------------------------

TEST(Probe, InspectorCheck) {
  TempDir dir;
  {
    const ProbeResult r = verify_media_inspector();
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.probe(), MediaProbe{});  // every field null
  }
  {
    ScopedEnv env(kFfprobePathVariable, dir.file("missing-ffprobe"));
    const ProbeResult r = verify_media_inspector();
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(r.error().code, ProbeErrorCode::InspectorUnavailable);
    // The reason between the two fixed parts comes from the system, so only the beginning and the
    // end are compared.
    EXPECT_TRUE(r.error().message.starts_with("Media inspector failed to start (" + dir.file("missing-ffprobe") +
                                              "): Failed to spawn ffprobe: "))
        << r.error().message;
    EXPECT_TRUE(r.error().message.ends_with(". Try reinstalling the app or set SLIDESHOW_FFPROBE_PATH."));
  }
  {
    testing::write_script(dir.file("broken"), "#!/bin/sh\necho 'no codecs' >&2\nexit 3\n");
    ScopedEnv env(kFfprobePathVariable, dir.file("broken"));
    // The program starts but exits with 3, so the message names the status and quotes the error
    // text, without its line end, before the closing hint.
    const ProbeResult r = verify_media_inspector();
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(r.error().message, "Media inspector failed to start (" + dir.file("broken") +
                                     "): ffprobe -version exited with exit status: 3: no codecs. Try reinstalling "
                                     "the app or set SLIDESHOW_FFPROBE_PATH.");
  }
  {
    // Any program that starts and exits with 0 passes.
    ScopedEnv env(kFfprobePathVariable, "/bin/true");
    EXPECT_TRUE(verify_media_inspector().is_ok());
  }
}

// ---- a stand-in ffprobe for reports the real tool never prints -----------

class StandInFfprobe : public ::testing::Test {
 protected:
  // Installs a stand-in that prints `report` (raw bytes) and then runs
  // `tail` (shell), and returns the probe of a real (empty) file.
  ProbeResult probe_with(const std::string& report, const std::string& tail = "exit 0",
                         const std::string& kind = "video") {
    // The report goes through a file and cat, so quotes and invalid bytes need no escaping for the
    // shell.
    testing::write_file(dir_.file("report.json"), report);
    testing::write_script(dir_.file("ffprobe"), "#!/bin/sh\ncat '" + dir_.file("report.json") + "'\n" + tail + "\n");
    ScopedEnv env(kFfprobePathVariable, dir_.file("ffprobe"));
    return probe_media_file(media(), kind);
  }
  std::string media() {
    if (!testing::file_exists(dir_.file("media.mp4"))) testing::write_file(dir_.file("media.mp4"), "x");
    return dir_.file("media.mp4");
  }
  TempDir dir_;
};

constexpr const char* kGoodStream = R"({"codec_type":"video","width":64,"height":48})";

TEST_F(StandInFfprobe, RejectsReportsThatCannotBeRead) {
  const std::string m = media();
  // Offset 30 counts bytes from 0: the text up to the quote before vid takes 27, and v, i and d
  // are 27 to 29. The literal is split there because the e of eo would count as a hex digit.
  struct Case {
    std::string report, tail, message;
  } cases[] = {
      {"{\"streams\":[{\"codec_type\":\"vid\xFF"
       "eo\"}]}",
       "exit 0", "ffprobe returned invalid UTF-8 for " + m + ": invalid UTF-8 sequence at byte offset 30"},
      {R"({"streams":[{"codec_type":"video","width":64,"width":64,"height":48}]})", "exit 0",
       "Failed to parse ffprobe JSON for " + m + ": duplicate field `width`"},
      {R"({"streams":[],"format":{"duration":"1.0","duration":"2.0"}})", "exit 0",
       "Failed to parse ffprobe JSON for " + m + ": duplicate field `duration`"},
      {R"({"streams":[],"streams":[]})", "exit 0",
       "Failed to parse ffprobe JSON for " + m + ": duplicate field `streams`"},
      {R"({"format":{"duration":"1.0"}})", "exit 0",
       "Failed to parse ffprobe JSON for " + m + ": missing field `streams`"},
      {R"({"streams":null})", "exit 0", "Failed to parse ffprobe JSON for " + m + ": missing field `streams`"},
      {"", "kill -9 $$", "ffprobe exited with signal: 9 (SIGKILL) for " + m + ": "},
      {"", "echo 'bad input' >&2; exit 1", "ffprobe exited with exit status: 1 for " + m + ": bad input"},
  };
  // A repeated key is an error even when both values are equal, and null for streams counts as
  // missing. After kill -9 there is no error text, so the message ends right after its colon and
  // space.
  for (const auto& c : cases) {
    const ProbeResult r = probe_with(c.report, c.tail);
    ASSERT_FALSE(r.is_ok()) << c.report;
    EXPECT_EQ(r.error().code, ProbeErrorCode::FfprobeFailed);
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST_F(StandInFfprobe, ParseFaultsNameTheirPlace) {
  // Each report breaks one rule: sizes are whole numbers from 0 that fit 32 bits (4294967296 is
  // one too many), sample_rate is text, rotation is a number, tags is an object, streams is an
  // array of objects, the report is an object, and nothing may follow it.
  for (const std::string report : {
           R"({"streams":[{"codec_type":"video","width":1920.5,"height":48}]})",
           R"({"streams":[{"codec_type":"video","width":-5,"height":48}]})",
           R"({"streams":[{"codec_type":"video","width":4294967296,"height":48}]})",
           R"({"streams":[{"codec_type":"audio","sample_rate":44100}]})",
           R"({"streams":[{"side_data_list":[{"rotation":"90"}]}]})",
           R"({"streams":[{"tags":[]}]})",
           R"({"streams":[null]})",
           R"({"streams":{}})",
           R"([])",
           R"({"streams":[]} trailing)",
       }) {
    const ProbeResult r = probe_with(report);
    ASSERT_FALSE(r.is_ok()) << report;
    EXPECT_TRUE(r.error().message.starts_with("Failed to parse ffprobe JSON for " + media() + ": ")) << report;
  }
}

TEST_F(StandInFfprobe, IgnoresWhatItDoesNotRead) {
  // Duplicate tags in dictionaries we do not read, unknown keys, nulls for
  // optional keys, and stream types other than video and audio.
  const ProbeResult r = probe_with(
      R"({"streams":[{"codec_type":"data","width":1},{"codec_type":"video","width":64,"height":48,"index":0,)"
      R"("tags":{"title":"a","title":"b","rotate":null},"channels":null}],)"
      R"("format":{"duration":"2.5","tags":{"comment":"x","comment":"y"}},"extra":[1,2]})");
  ASSERT_TRUE(r.is_ok()) << r.error().message;
  // The data stream comes first with a width of 1, so 64 shows that it was passed over.
  EXPECT_EQ(r.probe().width, 64u);
  EXPECT_EQ(r.probe().duration_ms, 2500u);
  EXPECT_EQ(r.probe().rotation, std::nullopt);
}

TEST_F(StandInFfprobe, ProbeFailuresComeBeforeTheKind) {
  // Two things are wrong here, the exit status and the unknown kind; the code tells which one is
  // reported.
  const ProbeResult r = probe_with("", "exit 2", "photo");
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().code, ProbeErrorCode::FfprobeFailed);
}

TEST_F(StandInFfprobe, MissingSizeOrDurationFailsTheKind) {
  const std::string m = media();
  // Each report lacks just what its message names: a width without a height is no size, and a
  // duration of N/A is no duration.
  struct Case {
    std::string report, kind, message;
  } cases[] = {
      {R"({"streams":[{"codec_type":"video","width":64}]})", "image", "Image probe missing dimensions for " + m},
      {R"({"streams":[{"codec_type":"video","width":64,"height":48}]})", "video",
       "Video probe missing duration for " + m},
      {R"({"streams":[{"codec_type":"video"}],"format":{"duration":"1"}})", "video",
       "Video probe missing dimensions for " + m},
      {R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"N/A"}})", "song",
       "Song probe missing duration for " + m},
  };
  for (const auto& c : cases) {
    const ProbeResult r = probe_with(c.report, "exit 0", c.kind);
    ASSERT_FALSE(r.is_ok()) << c.report;
    EXPECT_EQ(r.error().code, ProbeErrorCode::Unsupported);
    EXPECT_EQ(r.error().message, c.message);
  }
  // A side of 0 pixels is no size: such a picture cannot be shown or
  // exported. A photo needs no duration.
  const Case zero_sized[] = {
      {R"({"streams":[{"codec_type":"video","width":0,"height":0}]})", "image",
       "Image probe missing dimensions for " + m},
      {R"({"streams":[{"codec_type":"video","width":0,"height":48}]})", "image",
       "Image probe missing dimensions for " + m},
      {R"({"streams":[{"codec_type":"video","width":64,"height":0}],"format":{"duration":"1"}})", "video",
       "Video probe missing dimensions for " + m},
      {R"({"streams":[{"codec_type":"video","width":0,"height":0}],"format":{"duration":"1"}})", "video",
       "Video probe missing dimensions for " + m},
  };
  for (const auto& c : zero_sized) {
    const ProbeResult r = probe_with(c.report, "exit 0", c.kind);
    ASSERT_FALSE(r.is_ok()) << c.report;
    EXPECT_EQ(r.error().code, ProbeErrorCode::Unsupported);
    EXPECT_EQ(r.error().message, c.message);
  }
  // One pixel each way is the smallest size that passes, and this report has no format at all.
  EXPECT_TRUE(probe_with(R"({"streams":[{"codec_type":"video","width":1,"height":1}]})", "exit 0", "image").is_ok());
  // A song's cover picture is not looked at.
  EXPECT_TRUE(probe_with(R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":0,"height":0}],)"
                         R"("format":{"duration":"1"}})",
                         "exit 0", "song")
                  .is_ok());
}

TEST_F(StandInFfprobe, DurationProbeHidesEveryFailure) {
  // The duration call is not bound to a kind: a report without streams still gives 3.2 s as 3200.
  testing::write_script(dir_.file("ffprobe"), "#!/bin/sh\necho '{\"streams\":[],\"format\":{\"duration\":\"3.2\"}}'\n");
  {
    ScopedEnv env(kFfprobePathVariable, dir_.file("ffprobe"));
    EXPECT_EQ(probe_file_duration_ms(media()), 3200u);
  }
  // A report without a duration and a tool that does not exist both come back as 0, so a caller
  // cannot tell them apart.
  testing::write_script(dir_.file("ffprobe"), "#!/bin/sh\necho '{\"streams\":[]}'\n");
  {
    ScopedEnv env(kFfprobePathVariable, dir_.file("ffprobe"));
    EXPECT_EQ(probe_file_duration_ms(media()), 0u);
  }
  ScopedEnv env(kFfprobePathVariable, dir_.file("nothing-here"));
  EXPECT_EQ(probe_file_duration_ms(media()), 0u);
}

// ---- deriving the probe from a report --------------------------------------

MediaProbe derive(const std::string& report) {
  std::string error;
  const auto parsed = parse_ffprobe_report(report, &error);
  if (!parsed) {
    ADD_FAILURE() << error << " in " << report;
    return {};
  }
  return media_probe_from_report(*parsed);
}

TEST(ProbeReport, DurationText) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Seconds become milliseconds, rounded to nearest with halves up: 12.3456 is 12345.6 ms and
  // gives 12346, 0.0005 is 0.5 ms and gives 1. Negative values and nan give 0, and too large ones
  // stop at the highest value.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"12.3456", 12346},
      {"0.0005", 1},
      {"0.0004", 0},
      {"1.0005e1", 10005},
      {"+2", 2000},
      {"-3.5", 0},
      {"nan", 0},
      {"inf", kMax},
      {"1e400", kMax},
      {"1e-400", 0},
      {"0."
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       0},
      {"N/A", std::nullopt},
      {"", std::nullopt},
      {" 1.0", std::nullopt},
      {"1.0 ", std::nullopt},
      {"1,5", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1.2.3", std::nullopt},
  };
  // The null cases are texts that are not plain numbers from end to end; null keeps them apart
  // from a real duration of 0.
  for (const auto& [text, expected] : cases) EXPECT_EQ(duration_ms_from_text(text), expected) << text;
}

TEST(ProbeReport, RotationComesFromSideDataThenTags) {
  const auto rotation = [](const std::string& stream) { return derive(R"({"streams":[)" + stream + "]}").rotation; };
  // The first side data entry has no rotation and is passed over; the second gives -90 and wins
  // over the tag's 90.
  EXPECT_EQ(
      rotation(
          R"({"codec_type":"video","side_data_list":[{"side_data_type":"x"},{"rotation":-90}],"tags":{"rotate":"90"}})"),
      -90);
  EXPECT_EQ(rotation(R"({"codec_type":"video","tags":{"rotate":"90"}})"), 90);
  EXPECT_EQ(rotation(R"({"codec_type":"video","tags":{"rotate":"+180"}})"), 180);
  EXPECT_EQ(rotation(R"({"codec_type":"video","tags":{"rotate":"-270"}})"), -270);
  // A tag that is not a whole number in full, or one of eleven digits that 32 bits cannot hold,
  // gives no rotation rather than a partial value.
  EXPECT_EQ(rotation(R"({"codec_type":"video","side_data_list":[{}],"tags":{"rotate":"abc"}})"), std::nullopt);
  EXPECT_EQ(rotation(R"({"codec_type":"video","tags":{"rotate":"9 0"}})"), std::nullopt);
  EXPECT_EQ(rotation(R"({"codec_type":"video","tags":{"rotate":"99999999999"}})"), std::nullopt);
  // Only the video stream counts, and only the first one.
  EXPECT_EQ(
      rotation(
          R"({"codec_type":"audio","tags":{"rotate":"90"}},{"codec_type":"video"},{"codec_type":"video","tags":{"rotate":"90"}})"),
      std::nullopt);
}

TEST(ProbeReport, OrientationComesFromThePictureFirstFrameTag) {
  const auto orientation = [](const std::string& frames) {
    return derive(R"({"streams":[{"codec_type":"video","width":4,"height":3}],"frames":)" + frames + "}").orientation;
  };
  // Leading spaces are skipped and the first frame counts, so this gives 6 and not 3.
  EXPECT_EQ(orientation(R"([{"tags":{"Orientation":"    6"}},{"tags":{"Orientation":"3"}}])"), 6u);
  EXPECT_EQ(orientation(R"([{"tags":{"Orientation":"8, 1"}}])"), 8u);
  // Asked for but absent, empty, out of range or not a number: upright.
  for (const char* upright : {R"([])", R"([{}])", R"([{"tags":{"Orientation":"    0"}}])",
                              R"([{"tags":{"Orientation":"9"}}])", R"([{"tags":{"Orientation":"65535"}}])",
                              R"([{"tags":{"Orientation":"six"}}])", R"([{"tags":{"Orientation":null}}])"}) {
    EXPECT_EQ(orientation(upright), 1u) << upright;
  }
  // A report without frames is not a picture's: no orientation.
  EXPECT_EQ(derive(R"({"streams":[{"codec_type":"video","width":4,"height":3}]})").orientation, std::nullopt);
  // Orientation is read, so giving it twice is an error, unlike the repeated title in a tags
  // object that passes above. It must be text, and frames must be an array.
  std::string error;
  EXPECT_FALSE(
      parse_ffprobe_report(R"({"streams":[],"frames":[{"tags":{"Orientation":"1","Orientation":"6"}}]})", &error));
  EXPECT_EQ(error, "duplicate field `Orientation`");
  EXPECT_FALSE(parse_ffprobe_report(R"({"streams":[],"frames":[{"tags":{"Orientation":6}}]})", &error));
  EXPECT_FALSE(parse_ffprobe_report(R"({"streams":[],"frames":{}})", &error));
}

TEST(ProbeReport, SampleRateText) {
  // The rate has to be a whole number in full, with a plus sign allowed: 4294967296 is one more
  // than 32 bits hold.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"44100", 44100},        {"+48000", 48000},         {"-1", std::nullopt},
      {"", std::nullopt},      {"44100.0", std::nullopt}, {"4294967296", std::nullopt},
      {" 8000", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const std::string report =
        std::string(R"({"streams":[{"codec_type":"audio","channels":2,"sample_rate":")") + text + "\"}]}";
    const MediaProbe p = derive(report);
    EXPECT_EQ(p.sample_rate, expected) << text;
    EXPECT_EQ(p.channels, 2u);
    EXPECT_EQ(p.has_audio_stream, true);
  }
}

TEST(ProbeReport, NoStreamsNoFacts) {
  const MediaProbe p = derive(R"({"streams":[],"format":null})");
  // The whole structures are compared, so every field but has_audio_stream has to be null, and
  // that one is false even without a stream.
  MediaProbe nothing;
  nothing.has_audio_stream = false;
  EXPECT_EQ(p, nothing);
}

}  // namespace
}  // namespace tessavolta
