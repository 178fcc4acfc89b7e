#include "media/preview_frame.h"

#include <unistd.h>

#include <charconv>

#include "media/media_binary.h"
#include "media/media_time.h"
#include "probe/picture_cost.h"

namespace tessavolta {

std::string preview_frame_file_name(std::string_view media_path, std::optional<double> seek_sec) {
  return "slideshow-preview-frame-" + std::to_string(::getpid()) + "-" + std::to_string(preview_path_hash(media_path)) +
         "-" + std::to_string(milliseconds_from_seconds(seek_sec.value_or(0.0))) + ".jpg";
}

std::string seek_argument(double seek_sec) {
  char buf[400];  // the largest double written in full, plus six decimals
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seek_sec, std::chars_format::fixed, 6);
  if (ec != std::errc()) return "0.000000";
  return {buf, end};
}

ExtractPreviewFrameResult extract_preview_frame_file(const std::string& path, std::optional<double> seek_sec,
                                                     CostGate& gate) {
  const std::string seek = seek_argument(seek_sec.value_or(0.0));
  // A still of a picture is its whole decode: it waits for room beside the
  // process's other picture decodes. A video's frame is not a picture's
  // cost.
  std::optional<AdmittedCost> admitted;
  if (const auto picture = read_stored_picture(path)) {
    admitted.emplace(gate, picture_run_cost({decode_cost_bytes(*picture, 0)}));
  }
  return run_preview_extraction(PreviewRun{
      .media_path = path,
      .file_name = preview_frame_file_name(path, seek_sec),
      .command =
          [&](const std::string& output) {
            FfmpegCommand command;
            // The seek stands before the input, so ffmpeg seeks in the file
            // instead of decoding up to that time.
            command.inputs = {"-ss", seek, "-i", media_path_argument(path)};
            command.outputs.push_back({{"-frames:v", "1"}, output});
            return command;
          },
      .failure_message = "ffmpeg frame extract failed for ",
      .no_output_message = "ffmpeg produced no output for ",
      .time_limit = kPreviewFrameTimeLimit,
  });
}

}  // namespace tessavolta
