#pragma once
// The last look at an export's file before it replaces what the user had at
// the output path. ffmpeg can end with status 0 and still leave a file that
// no player can open (a disk that filled up while the index was written), so
// the file must read back with the streams of its kind, every packet
// decoded, the video's frames those the job renders, and a length within
// the container's own rounding. What a good file may differ in is never
// taken for damage: the MP4 muxer gives the last frame a duration of its
// own, the sound ends on a whole AAC frame, and a timeline need not be a
// whole number of frames.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "export/request/request.h"
#include "export/tool/watched_run.h"

namespace tessavolta {

struct FinishedFileExpectation {
  bool video = false;
  bool audio = false;
  // The length the job renders; a silent video may run on up to the
  // timeline's length (a track whose clips render longer than they are
  // placed), never beyond it.
  std::uint64_t duration_ms = 0;
  std::uint64_t longest_ms = 0;
  // The video frames the job renders, for a job with video: a timeline that
  // ends inside a frame gets that frame on some paths and not on others, so
  // both whole counts around its length are the job's. With sound, the
  // video may stop where the visual track does, before the music.
  std::uint64_t video_frames = 0;
  std::uint64_t fewest_video_frames = 0;
  // One video frame; 0 for a job without video.
  double frame_ms = 0.0;
  // How far the measured length may fall short: one frame of the output (a
  // video frame, or an AAC frame where the sound is AAC) and a millisecond
  // of rounding.
  double tolerance_ms = 1.0;
  // How far past the longer of the rendered frames and the longest length
  // it may run: the muxer's last-frame duration (a frame), the sound's last
  // AAC frame and a millisecond of rounding.
  double overrun_ms = 1.0;
};

// How the file is read back.
struct ReadBackWay {
  // Whether the video's packets are decoded. Not where each of them was
  // decoded already in the file it was copied from (the pieces, each read
  // back as it was made, then joined by stream copy): they are read and
  // counted, and the sound alone is decoded.
  bool decode_video = true;
  // The decoder's threads; 0: every processor.
  unsigned threads = 0;
  // Whether decoded pictures are deblocked. The filter only smooths what
  // was decoded and cannot fail: a reading that only has to prove that
  // every packet decodes may leave it out.
  bool deblock = true;
};

// What the finished file of the request's job must hold: the timeline's
// length for a job with the mixed sound (padded to it), the visual track's
// length (at most the timeline's) for a silent video, and the clip's stretch
// (at most what its source holds from its start on) for a stem.
FinishedFileExpectation finished_file_expectation(const RunExportRequest& request);

// What a silent video of exactly `frames` frames at `fps` must hold: a
// piece of the pieces path, read back as it is made.
FinishedFileExpectation video_piece_expectation(std::uint64_t frames, double fps);

// Told how many video frames the read-back has read so far (decoded, or
// counted as packets), each time the count grows.
using ReadBackFrames = std::function<void(std::uint64_t video_frames)>;

// The read-back's report as it arrives, one section a line
// ("frame|media_type=video" or "packet|codec_type=video",
// "stream|codec_type=video|nb_frames=60|...", "format|duration=2.000000"):
// frame and packet lines are only counted, so that a long film's report
// stays small; the other lines are kept.
class ReadBackLines {
 public:
  // Takes in the next bytes of the report; true when they finished a video
  // frame's (or packet's) line.
  bool take(std::string_view bytes);
  std::uint64_t video_frames() const { return video_frames_; }
  // {"streams": [...], "format": {...}} with every value as its text.
  nlohmann::json report() const;

 private:
  void line(std::string_view text);
  std::string pending_;
  std::string kept_;
  std::uint64_t video_frames_ = 0;
};

// Nothing when the file at `path` meets the expectation; otherwise what is
// wrong with it, as the message of an "ffmpeg_failed" answer. The reading
// stops as soon as `cancel` is up; the caller answers the cancel. A reading
// that lasts far longer than the file plays is stopped, and the file is not
// taken. `on_frames` follows the reading.
std::optional<std::string> finished_file_error(const std::filesystem::path& path,
                                               const FinishedFileExpectation& expected,
                                               const CancelFlag& cancel = nullptr,
                                               const ReadBackFrames& on_frames = nullptr, const ReadBackWay& way = {});

}  // namespace tessavolta
