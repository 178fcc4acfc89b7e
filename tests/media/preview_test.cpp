/*
 * Exercises the extraction of a still frame or a sound track from a media file into a private
 * preview folder. The fixture keeps sources in one temporary directory and points TMPDIR at
 * another, so a test can inspect all that an extraction leaves behind. Good output is read back
 * with ffprobe. Failure cases swap the ffmpeg program through an environment variable, which has
 * to be set before the call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "media/media_binary.h"
#include "media/preview_audio.h"
#include "media/preview_frame.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Each test gets its own temporary directory as the system's, so preview
// files of one test never meet another's.
class Preview : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so tmp_ exists when its path goes into
  // TMPDIR. On teardown the variable is restored before the directories are removed.
  Preview() : tmpdir_("TMPDIR", tmp_.str()) {}

  std::string preview_dir() const { return tmp_.file("slideshow-preview-" + std::to_string(::geteuid())); }
  // directory_iterator throws when the folder is missing, so an empty result also shows that the
  // folder exists. The names come in no fixed order.
  std::vector<std::string> preview_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(preview_dir())) names.push_back(e.path().filename());
    return names;
  }

  TempDir media_;  // sources
  TempDir tmp_;    // stands in for the system temporary directory
  ScopedEnv tmpdir_;
};

TEST(PreviewNames, PathHashIsSipHash13WithZeroKeys) {
  EXPECT_EQ(preview_path_hash("/tmp/clip.mp4"), 15855394310202783480ULL);
  EXPECT_EQ(preview_path_hash(""), 3476900567878811119ULL);
  // The literal is split because the c of code would otherwise be read as one more hex digit of
  // the escape.
  EXPECT_EQ(preview_path_hash("/media/\xC3\x9Cn\xC3\xAF"
                              "code song.mp3"),
            13538400251403028464ULL);
}

TEST(PreviewNames, FrameNamesAndSeekArguments) {
  const std::string stem = "slideshow-preview-frame-" + std::to_string(::getpid()) + "-15855394310202783480-";
  // The name holds whole milliseconds, rounded and not below 0: 0.0005 s is 0.5 ms and gives 1,
  // while -1.25 s gives 0. The argument keeps six decimals and the sign, and no seek time counts
  // as 0.
  const struct {
    std::optional<double> seek;
    std::string name_ms, argument;
  } cases[] = {
      {2.5, "2500", "2.500000"}, {std::nullopt, "0", "0.000000"}, {0.0005, "1", "0.000500"},
      {-1.25, "0", "-1.250000"}, {61.0, "61000", "61.000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview_frame_file_name("/tmp/clip.mp4", c.seek), stem + c.name_ms + ".jpg");
    EXPECT_EQ(seek_argument(c.seek.value_or(0.0)), c.argument);
  }
  // The sound's name has neither process id nor time, so repeated requests for one path end at the
  // same file.
  EXPECT_EQ(preview_audio_file_name("/tmp/clip.mp4"), "slideshow-preview-audio-15855394310202783480.wav");
}

TEST_F(Preview, StillAtASeekTimeIsAJpegOfTheClipsSize) {
  const std::string clip = media_.file("clip.mp4");
  testing::make_video(clip, 1.0, false, 64, 48);
  const ExtractPreviewFrameResult r = extract_preview_frame_file(clip, 0.5);
  ASSERT_TRUE(r.is_ok()) << r.error().message;
  EXPECT_EQ(r.path(), preview_dir() + "/" + preview_frame_file_name(clip, 0.5));
  const auto report = testing::ffprobe_report(r.path());
  // ffprobe_report gives null when the tool fails, and indexing that would throw, so the test
  // stops here first.
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["streams"][0]["codec_name"], "mjpeg");
  EXPECT_EQ(report["streams"][0]["width"], 64);
  EXPECT_EQ(report["streams"][0]["height"], 48);
  // The folder is private to this user and holds nothing else.
  struct stat st;
  ASSERT_EQ(::stat(preview_dir().c_str(), &st), 0);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode has to
  // be 0700 exactly.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(preview_files(), std::vector<std::string>{preview_frame_file_name(clip, 0.5)});
}

TEST_F(Preview, SeekBeyondTheEndIsAnErrorEvenOverAStaleFile) {
  const std::string clip = media_.file("clip.mp4");
  testing::make_video(clip, 0.5, false);
  std::filesystem::create_directory(preview_dir());
  // The old file sits under the very name the call will use. Seeking to 5 s in a clip of 0.5 s
  // yields no frame, so a leftover file would pass for a fresh result.
  const std::string stale = preview_dir() + "/" + preview_frame_file_name(clip, 5.0);
  testing::write_file(stale, "an old picture");
  const ExtractPreviewFrameResult r = extract_preview_frame_file(clip, 5.0);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().code, PreviewErrorCode::FfmpegFailed);
  EXPECT_EQ(r.error().message, "ffmpeg produced no output for " + clip);
  EXPECT_FALSE(testing::file_exists(stale));
  EXPECT_TRUE(preview_files().empty());
}

TEST_F(Preview, SoundIsExtractedAsPcmWav) {
  const std::string clip = media_.file("clip.mp4");
  testing::make_video(clip, 0.5, true);
  const ExtractPreviewAudioResult first = extract_preview_audio_file(clip);
  ASSERT_TRUE(first.is_ok()) << first.error().message;
  EXPECT_EQ(first.path(), preview_dir() + "/" + preview_audio_file_name(clip));
  const auto report = testing::ffprobe_report(first.path());
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["streams"].size(), 1u);
  EXPECT_EQ(report["streams"][0]["codec_name"], "pcm_s16le");
  EXPECT_EQ(report["format"]["format_name"], "wav");
  // The same source gives the same file, written anew.
  const ExtractPreviewAudioResult second = extract_preview_audio_file(clip);
  ASSERT_TRUE(second.is_ok());
  EXPECT_EQ(second.path(), first.path());
}

TEST_F(Preview, ConcurrentRequestsForTheSameSoundBothSucceed) {
  const std::string song = media_.file("song.wav");
  testing::make_song(song, 1.0, 16000);
  std::optional<ExtractPreviewAudioResult> a, b;
  std::thread ta([&] { a = extract_preview_audio_file(song); });
  std::thread tb([&] { b = extract_preview_audio_file(song); });
  // Both threads are joined before an assertion can leave the test, because destroying a joinable
  // std::thread ends the program. Each fills its own optional, read only after the join.
  ta.join();
  tb.join();
  ASSERT_TRUE(a->is_ok() && b->is_ok());
  EXPECT_EQ(a->path(), b->path());
  EXPECT_EQ(testing::ffprobe_report(a->path())["streams"][0]["codec_name"], "pcm_s16le");
  EXPECT_EQ(preview_files().size(), 1u);  // no partial file left behind
}

TEST_F(Preview, FileWithoutSoundFailsInFfmpeg) {
  const std::string clip = media_.file("silent.mp4");
  testing::make_video(clip, 0.5, false);
  const ExtractPreviewAudioResult r = extract_preview_audio_file(clip);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().code, PreviewErrorCode::FfmpegFailed);
  EXPECT_TRUE(r.error().message.starts_with("ffmpeg audio extract failed for " + clip + ": ")) << r.error().message;
  EXPECT_NE(r.error().message.find("does not contain any stream"), std::string::npos);
  EXPECT_TRUE(preview_files().empty());
}

TEST_F(Preview, PathChecksComeFirst) {
  const std::string missing = media_.file("gone.mp4");
  // The braced list compiles only because both calls return the same type.
  for (const auto& r : {extract_preview_frame_file(missing, std::nullopt), extract_preview_audio_file(missing)}) {
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(r.error().code, PreviewErrorCode::NotFound);
    EXPECT_EQ(r.error().message, "Media file not found: " + missing);
  }
  for (const auto& r : {extract_preview_frame_file(media_.str(), 1.0), extract_preview_audio_file(media_.str())}) {
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(r.error().code, PreviewErrorCode::Unreadable);
    EXPECT_EQ(r.error().message, "Expected a media file, got directory: " + media_.str());
  }
}

TEST_F(Preview, ToolThatCannotStartIsReported) {
  const std::string clip = media_.file("x.mp4");
  testing::write_file(clip, "x");
  // A valid path with spaces around it is used as given, so it cannot start.
  ScopedEnv env(kFfmpegPathVariable, " /usr/bin/ffmpeg ");
  const ExtractPreviewFrameResult r = extract_preview_frame_file(clip, 0.0);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().code, PreviewErrorCode::FfmpegFailed);
  EXPECT_TRUE(r.error().message.starts_with("Failed to run ffmpeg for " + clip + ": ")) << r.error().message;
}

TEST_F(Preview, HalfWrittenOrEmptyOutputNeverCounts) {
  const std::string clip = media_.file("x.mp4");
  testing::write_file(clip, "x");
  const std::string tool = media_.file("ffmpeg");
  ScopedEnv env(kFfmpegPathVariable, tool);
  // The output is the last argument.
  testing::write_script(tool,
                        "#!/bin/sh\nfor last; do :; done\nprintf 'RIFF' > \"$last\"\necho 'disk full' >&2\nexit 1\n");
  // The script leaves four bytes behind and exits with 1. The call has to fail, remove the partial
  // file and quote the error text without its line end.
  ExtractPreviewAudioResult r = extract_preview_audio_file(clip);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().message, "ffmpeg audio extract failed for " + clip + ": disk full");
  EXPECT_TRUE(preview_files().empty());

  // This script exits with 0 but creates an empty file, so a good status alone is not enough.
  testing::write_script(tool, "#!/bin/sh\nfor last; do :; done\n: > \"$last\"\n");
  r = extract_preview_audio_file(clip);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().message, "ffmpeg produced no audio output for " + clip);
  EXPECT_TRUE(preview_files().empty());
}

TEST_F(Preview, PreviewFolderMustBeOurs) {
  const std::string clip = media_.file("x.mp4");
  testing::write_file(clip, "x");
  // A link planted in the shared temporary directory is not followed.
  std::filesystem::create_directory_symlink(media_.str(), preview_dir());
  const ExtractPreviewFrameResult r = extract_preview_frame_file(clip, 0.0);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().code, PreviewErrorCode::FfmpegFailed);
  EXPECT_TRUE(r.error().message.starts_with("Cannot prepare the preview folder for " + clip + ": "))
      << r.error().message;
  // This removes the link itself and not the directory it points to.
  std::filesystem::remove(preview_dir());
  // An existing folder of ours that others could enter is closed up.
  ::mkdir(preview_dir().c_str(), 0777);
  ::chmod(preview_dir().c_str(), 0777);
  // The umask trims the mode given to mkdir but not the one given to chmod, so the folder really
  // stands at 0777 here.
  std::string why;
  ASSERT_EQ(preview_directory(&why), preview_dir()) << why;
  struct stat st;
  ASSERT_EQ(::stat(preview_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace tessavolta
