/*
 * Checks that a window of a song is extracted to a WAV file in a per-user preview directory, and
 * that the files gathering there are trimmed and cleared. The extraction cases run with TMPDIR
 * pointing at a directory of their own, so they can look at exactly what was left behind on
 * success, refusal or stop. The cache cases need no real sound: they write dummy files whose
 * names, sizes and times decide what is removed.
 */
#include "media/preview_audio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/preview_audio_cache.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Sends the previews to tmp_ and keeps the source songs in media_, so a listing of the preview
// directory shows just what the extraction made.
class PreviewSound : public ::testing::Test {
 protected:
  PreviewSound() : tmpdir_("TMPDIR", tmp_.str()) {}

  std::string preview_dir() const { return tmp_.file("slideshow-preview-" + std::to_string(::geteuid())); }
  // Needs the preview directory to exist, because iterating over a missing one throws.
  std::vector<std::string> preview_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(preview_dir())) names.push_back(e.path().filename());
    return names;
  }

  TempDir media_;
  // Must stay declared before tmpdir_: the constructor reads its path, and on destruction TMPDIR
  // is restored before the directory goes.
  TempDir tmp_;
  ScopedEnv tmpdir_;
};

// Half an hour of mono silence at 8 kbit/s: a long file that costs little.
std::string long_silent_song(const TempDir& dir) {
  // 1800 seconds at 8 kbit/s come to about 1.8 MB.
  const std::string song = dir.file("long.mp3");
  testing::ffmpeg_or_fail(
      {"-f", "lavfi", "-i", "anullsrc=channel_layout=mono:sample_rate=8000", "-t", "1800", "-b:a", "8k", song});
  return song;
}

TEST_F(PreviewSound, AWindowOfALongSongHoldsOnlyTheWindowInStereoAtTheAskedRate) {
  const std::string song = long_silent_song(media_);
  const PreviewAudioWindow window{.start_sec = 1500, .duration_sec = 20, .sample_rate = 44100};
  const ExtractPreviewAudioResult r = extract_preview_audio_file(song, window);
  ASSERT_TRUE(r.is_ok()) << r.error().message;
  EXPECT_EQ(r.path(), preview_dir() + "/" + preview_audio_file_name(song, window));
  // The name holds the process id, a hash of the song's path, the start and length in milliseconds
  // and the rate: 1500 s becomes 1500000 and 20 s becomes 20000. A different window or song thus
  // gets a different file.
  EXPECT_EQ(preview_audio_file_name(song, window), "slideshow-preview-audio-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(preview_path_hash(song)) +
                                                       "-1500000-20000-44100.wav");
  const auto report = testing::ffprobe_report(r.path());
  ASSERT_TRUE(report.is_object());
  ASSERT_EQ(report["streams"].size(), 1u);
  const auto& stream = report["streams"][0];
  EXPECT_EQ(stream["codec_name"], "pcm_s16le");
  EXPECT_EQ(stream["channels"], 2);
  EXPECT_EQ(stream["sample_rate"], "44100");
  EXPECT_NEAR(std::stod(report["format"]["duration"].get<std::string>()), 20.0, 0.05);
  // 20 s of 16-bit stereo and a header: the window's length, not the song's.
  EXPECT_LT(std::filesystem::file_size(r.path()), 20u * 44100 * 4 + 4096);

  // A window past the end is a file without samples, not a failure.
  const ExtractPreviewAudioResult past = extract_preview_audio_file(song, PreviewAudioWindow{1900, 20, 44100});
  ASSERT_TRUE(past.is_ok()) << past.error().message;
  EXPECT_LT(std::filesystem::file_size(past.path()), 4096u);
}

TEST_F(PreviewSound, AWindowOutOfBoundsIsRefusedBeforeAnyToolRuns) {
  const std::string song = media_.file("song.wav");
  testing::make_song(song, 0.5);
  // Each case breaks one bound and leaves the other fields valid, so the reported field can only
  // come from that bound.
  const struct {
    PreviewAudioWindow window;
    PreviewAudioWindowFault::Field field;
  } cases[] = {
      {{-1, 20, 48000}, PreviewAudioWindowFault::Field::Start},
      {{0, 0, 48000}, PreviewAudioWindowFault::Field::Duration},
      {{0, kMaxPreviewAudioWindowSec + 1, 48000}, PreviewAudioWindowFault::Field::Duration},
      {{0, 20, 7999}, PreviewAudioWindowFault::Field::Rate},
      {{0, 20, 192001}, PreviewAudioWindowFault::Field::Rate},
  };
  for (const auto& c : cases) {
    const auto fault = preview_audio_window_fault(c.window);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->field, c.field) << fault->text;
    const ExtractPreviewAudioResult r = extract_preview_audio_file(song, c.window);
    ASSERT_FALSE(r.is_ok());
    // The refusal carries the same text as the fault, so both ways of asking agree on the reason.
    EXPECT_EQ(r.error().message, "Preview audio of " + song + " not made: " + fault->text);
  }
  // The limits are inclusive: the longest window at the highest rate is allowed.
  EXPECT_FALSE(preview_audio_window_fault({0, kMaxPreviewAudioWindowSec, kMaxPreviewAudioRate}));
  // The directory is missing altogether, not just empty, so the refusal comes before any output is
  // prepared.
  EXPECT_FALSE(std::filesystem::exists(preview_dir()));
}

TEST_F(PreviewSound, AStoppedExtractionLeavesNoFile) {
  const std::string song = media_.file("song.wav");
  testing::make_song(song, 0.5);
  // Set before the call, so the outcome does not depend on how fast the extraction runs.
  const std::atomic<bool> stop{true};
  const ExtractPreviewAudioResult r = extract_preview_audio_file(song, PreviewAudioWindow{0, 20, 48000}, &stop);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().message, "The preview of " + song + " was stopped before it was made");
  // Listing the directory by every name would also catch a partial file left behind.
  EXPECT_TRUE(preview_files().empty());
}

// A file of `bytes` in `dir`, last written `age` seconds before a fixed time.
void old_file(const std::string& dir, const std::string& name, std::size_t bytes, int age) {
  const std::string path = dir + "/" + name;
  testing::write_file(path, std::string(bytes, 'x'));
  // Access and write time are both set relative to one fixed second, so the order by age does not
  // depend on how fast the files are written. A larger age means an older file.
  const struct timespec times[2] = {{1'000'000'000 - age, 0}, {1'000'000'000 - age, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted to compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PreviewSoundCache, TheCapRemovesTheOldestSoundFilesFirst) {
  TempDir dir;
  const std::string p = "slideshow-preview-audio-";
  old_file(dir.str(), p + "1-1-0-20000-48000.wav", 100, 40);          // oldest: goes
  old_file(dir.str(), p + "1-1-20000-20000-48000.wav", 100, 30);      // goes
  old_file(dir.str(), p + "77.wav", 100, 20);                         // stays: the cap is met
  old_file(dir.str(), p + "1-2-0-20000-48000.wav", 100, 10);          // stays
  old_file(dir.str(), p + "1-3-0-20000-48000.wav", 300, 50);          // the one just made: stays
  old_file(dir.str(), "partial-1-0-" + p + "9.wav", 100, 60);         // under way: stays
  old_file(dir.str(), "slideshow-preview-frame-1-2-0.jpg", 900, 70);  // not sound: stays
  // The file just made and the one under way are older than both files removed, so age alone does
  // not decide. What remains is 500 bytes of finished sound, or 600 with the partial file, within
  // the cap either way. The frame's 900 bytes cannot count, or the cap would never be met.
  trim_preview_audio_cache(dir.str(), p + "1-3-0-20000-48000.wav", 600);
  EXPECT_EQ(names_in(dir.str()), (std::vector<std::string>{
                                     "partial-1-0-" + p + "9.wav",
                                     p + "1-2-0-20000-48000.wav",
                                     p + "1-3-0-20000-48000.wav",
                                     p + "77.wav",
                                     "slideshow-preview-frame-1-2-0.jpg",
                                 }));
}

TEST(PreviewSoundCache, StartRemovesTheSoundOfRunsThatAreOver) {
  // A process that has ended and been reaped.
  auto ended = run_process("/bin/sh", {"-c", "echo $$"});
  ASSERT_TRUE(ended);
  // The trip through a number drops the newline that echo adds, which would otherwise end up in
  // the file names.
  const std::string gone = std::to_string(std::stoi(ended->out));
  const std::string self = std::to_string(::getpid());
  const std::string p = "slideshow-preview-audio-";
  TempDir dir;
  for (const std::string& name :
       {p + gone + "-5-0-20000-48000.wav", p + "5.wav", "partial-" + gone + "-3-" + p + "5.wav",
        p + self + "-5-0-20000-48000.wav", "partial-" + self + "-1-" + p + "5.wav",
        std::string("slideshow-preview-frame-1-2-0.jpg")}) {
    testing::write_file(dir.file(name), "x");
  }
  clear_earlier_preview_audio(dir.str());
  EXPECT_EQ(names_in(dir.str()),
            (std::vector<std::string>{"partial-" + self + "-1-" + p + "5.wav", p + self + "-5-0-20000-48000.wav",
                                      "slideshow-preview-frame-1-2-0.jpg"}));
}

}  // namespace
}  // namespace tessavolta
