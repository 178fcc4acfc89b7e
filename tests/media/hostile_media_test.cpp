// Files that are not what they seem: each must be answered, soon and rightly,
// whatever it holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "media/media_binary.h"
#include "media/photo_thumbnail.h"
#include "media/preview_audio.h"
#include "media/preview_frame.h"
#include "probe/ffprobe.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Overwrites the four bytes at `offset` past the first `box` tag with `value`
// (big-endian), as a tool that wrote a wrong header would.
void patch_u32_after(const std::string& path, const std::string& box, std::size_t offset, std::uint32_t value) {
  // The file keeps its length, so no other box moves.
  std::string bytes = testing::read_file(path);
  const std::size_t at = bytes.find(box);
  // A fatal assertion needs a function that returns void. It ends this helper only, and the
  // calling test goes on.
  ASSERT_NE(at, std::string::npos) << box;
  // `offset` counts from the tag's first letter, so 4 is the first byte after a four-letter tag.
  // The shift runs 24, 16, 8, 0: 0x01020304 is written as 01 02 03 04.
  for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
  testing::write_file(path, bytes);
}

// Reads a value in the byte order patch_u32_after writes and counts the offset the same way. The
// tag must be present in the file.
std::uint32_t u32_after(const std::string& path, const std::string& box, std::size_t offset) {
  const std::string bytes = testing::read_file(path);
  const std::size_t at = bytes.find(box);
  std::uint32_t v = 0;
  // Without the unsigned cast a byte of 0x80 or more could be sign-extended and set all the higher
  // bits of `v`.
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + offset + i]);
  return v;
}

TEST(HostileMedia, ANamedPipeIsRefusedBeforeAnyToolOpensIt) {
  TempDir dir;
  for (const std::string kind : {"song", "video", "image"}) {
    const std::string pipe = dir.file("stuck-" + kind + ".mp3");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe to read waits for a writer, and none comes here, so a probe that let a tool
    // open it would hang instead of failing at once.
    const ProbeResult r = probe_media_file(pipe, kind);
    ASSERT_FALSE(r.is_ok()) << kind;
    EXPECT_EQ(r.error().code, ProbeErrorCode::Unsupported) << kind;
    EXPECT_NE(r.error().message.find("not a regular file"), std::string::npos) << r.error().message;
    EXPECT_EQ(probe_file_duration_ms(pipe), 0u);
  }
  const std::string pipe = dir.file("stuck.mp4");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const PreviewFileResult& r : {extract_preview_frame_file(pipe, 0.0), extract_preview_audio_file(pipe)}) {
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(r.error().code, PreviewErrorCode::Unreadable);
    EXPECT_NE(r.error().message.find("not a regular file"), std::string::npos) << r.error().message;
  }
}

TEST(HostileMedia, ALoopOfLinksIsNamedAsSuchNotAsAMissingFile) {
  TempDir dir;
  const std::string a = dir.file("loop-a.jpg");
  const std::string b = dir.file("loop-b.jpg");
  // A symbolic link may name a target that does not exist yet, so this one can point at `b` before
  // `b` is made.
  std::filesystem::create_symlink(b, a);
  std::filesystem::create_symlink(a, b);
  // The message is compared whole and ends with the path that was asked for, not with the link it
  // leads to.
  const std::string said = "Media file is a link that leads back to itself (a loop of links): " + a;
  for (const std::string kind : {"song", "video", "image"}) {
    const ProbeResult r = probe_media_file(a, kind);
    ASSERT_FALSE(r.is_ok()) << kind;
    EXPECT_EQ(r.error().code, ProbeErrorCode::Unreadable) << kind;
    EXPECT_EQ(r.error().message, said) << kind;
  }
  std::vector<PreviewFileResult> answers = {extract_preview_frame_file(a, 0.0), extract_preview_audio_file(a)};
  for (auto& thumbnail : extract_photo_thumbnails({{a, std::nullopt, std::nullopt}}, 320))
    answers.push_back(std::move(thumbnail));
  for (const PreviewFileResult& r : answers) {
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(r.error().code, PreviewErrorCode::Unreadable);
    EXPECT_EQ(r.error().message, said);
  }
}

TEST(HostileMedia, AProbeThatNeverEndsIsStoppedWithACodedError) {
  TempDir dir;
  const std::string song = dir.file("song.wav");
  testing::make_song(song, 0.2);
  // A tool stuck on a read that never ends, as on a mount that went away.
  const std::string fifo = dir.file("never");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string stuck = dir.file("stuck-ffprobe");
  // `exec` puts cat in the place of the shell, so the process that hangs is the very one that was
  // started, not a child of it. cat waits in opening the pipe, which has no writer.
  testing::write_script(stuck, "#!/bin/sh\nexec cat '" + fifo + "'\n");
  ScopedEnv env(kFfprobePathVariable, stuck);
  const ProbeResult r = probe_media_file(song, "song");
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().code, ProbeErrorCode::FfprobeFailed);
  EXPECT_NE(r.error().message.find("took longer than " + kProbeTimeLimit.text()), std::string::npos)
      << r.error().message;
}

TEST(HostileMedia, AHugeSparseFileOfZerosIsAnsweredWithoutReadingIt) {
  TempDir dir;
  const std::string zeros = dir.file("zeros.mp3");
  { std::ofstream f(zeros, std::ios::binary); }
  // 12 << 30 is 12 GiB, or 12,884,901,888 bytes, too much for a 32-bit int, hence the `ull`.
  std::filesystem::resize_file(zeros, 12ull << 30);  // sparse: costs no disk
  for (const std::string kind : {"song", "video"}) {
    const ProbeResult r = probe_media_file(zeros, kind);
    ASSERT_FALSE(r.is_ok()) << kind;
    EXPECT_EQ(r.error().code, ProbeErrorCode::Unsupported) << kind;
    EXPECT_NE(r.error().message.find("only zero bytes"), std::string::npos) << r.error().message;
  }
}

TEST(HostileMedia, FfprobeFailuresCarryItsOwnReason) {
  TempDir dir;
  const std::string junk = dir.file("junk.mp3");
  testing::write_file(junk, "this is not a song at all, only some words\n");
  const ProbeResult r = probe_media_file(junk, "song");
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().code, ProbeErrorCode::FfprobeFailed);
  const std::string& m = r.error().message;
  const std::string lead = "for " + junk + ": ";
  const std::size_t at = m.find(lead);
  ASSERT_NE(at, std::string::npos) << m;
  // `at + lead.size()` is the index just past the colon and space. A message that stopped there
  // would have exactly that size, so a greater one has some text after it.
  EXPECT_GT(m.size(), at + lead.size()) << "no reason after the colon: " << m;
}

TEST(HostileMedia, AContainerThatClaimsHoursTakesItsStreamsLength) {
  TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  testing::make_video(clip, 2.0, false);
  // mvhd: version and flags, two times, then the time scale and duration.
  const std::uint32_t scale = u32_after(clip, "mvhd", 16);
  ASSERT_GT(scale, 0u);
  // The duration field counts units of the time scale, so ten hours is 36000 times the scale:
  // 36,000,000 at a scale of 1000.
  patch_u32_after(clip, "mvhd", 20, scale * 36000);
  // Shows that the patch took effect. Had it missed, the true two seconds would be read and the
  // checks below would pass without testing anything.
  ASSERT_EQ(testing::ffprobe_report(clip)["format"]["duration"], "36000.000000");
  const ProbeResult r = probe_media_file(clip, "video");
  ASSERT_TRUE(r.is_ok()) << r.error().message;
  EXPECT_EQ(r.probe().duration_ms, 2000u);
  EXPECT_EQ(probe_file_duration_ms(clip), 2000u);
}

TEST(HostileMedia, ASongsBrokenCoverPictureDoesNotDecideItsProbe) {
  TempDir dir;
  const std::string plain = dir.file("plain.mp3");
  const std::string cover = dir.file("cover.jpg");
  const std::string song = dir.file("song.mp3");
  testing::make_song(plain, 1.0);
  testing::make_still(cover, 32, 32, {.colour = "red"});
  // `-c copy` keeps the JPEG byte for byte, so its markers can be found in the song.
  // `attached_pic` marks the picture stream as a cover.
  testing::ffmpeg_or_fail(
      {"-i", plain, "-i", cover, "-map", "0", "-map", "1", "-c", "copy", "-disposition:v", "attached_pic", song});
  // The picture's frame header says 0 × 0: height and width after SOF0's
  // length and precision.
  std::string bytes = testing::read_file(song);
  // The search for the frame header starts at the picture's first bytes, so a chance match in what
  // comes before does not count. If no picture is found, the inner npos makes the outer search
  // fail too, and one assertion covers both.
  const std::size_t sof = bytes.find("\xff\xc0", bytes.find("\xff\xd8\xff"));
  ASSERT_NE(sof, std::string::npos);
  // Marker 2 + length 2 + precision 1 = 5; the four bytes from there are the height and the width,
  // two each.
  std::memset(bytes.data() + sof + 5, 0, 4);
  testing::write_file(song, bytes);
  const ProbeResult r = probe_media_file(song, "song");
  ASSERT_TRUE(r.is_ok()) << r.error().message;
  EXPECT_EQ(r.probe().width, std::nullopt);
  EXPECT_EQ(r.probe().height, std::nullopt);
  EXPECT_EQ(r.probe().has_audio_stream, true);
  EXPECT_GT(r.probe().duration_ms.value_or(0), 900u);
}

TEST(HostileMedia, APictureThatIsAnotherKindOfFileSaysWhatItReallyIs) {
  TempDir dir;
  const std::string gif = dir.file("made.gif");
  testing::ffmpeg_or_fail({"-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1", gif});
  const std::string clip = dir.file("made.mp4");
  testing::make_video(clip, 0.3, false);
  // A HEIC file starts with its type box; nothing after it is read.
  const std::string heic(std::string("\0\0\0\x18"
                                     "ftypheic\0\0\0\0mif1heic",
                                     24) +
                         std::string(64, 'x'));
  const struct {
    std::string name;
    std::string bytes;
    std::string really;
  } cases[] = {
      {"party.jpg", testing::read_file(gif), "GIF picture"},
      {"holiday.jpg", testing::read_file(clip), "MP4 video"},
      {"phone.jpg", heic, "HEIC picture"},
      {"phone.png", heic, "HEIC picture"},
  };
  // The two phone files hold the same bytes under different extensions and must get the same
  // answer, so the content decides and not the name.
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    testing::write_file(path, c.bytes);
    const ProbeResult r = probe_media_file(path, "image");
    ASSERT_FALSE(r.is_ok()) << c.name;
    EXPECT_EQ(r.error().code, ProbeErrorCode::Unsupported) << c.name;
    EXPECT_NE(r.error().message.find("really a " + c.really), std::string::npos) << r.error().message;
  }
}

}  // namespace
}  // namespace tessavolta
