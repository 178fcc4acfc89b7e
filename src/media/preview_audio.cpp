#include "media/preview_audio.h"

#include "media/media_binary.h"

namespace tessavolta {

std::string preview_audio_file_name(std::string_view media_path) {
  return "slideshow-preview-audio-" + std::to_string(preview_path_hash(media_path)) + ".wav";
}

ExtractPreviewAudioResult extract_preview_audio_file(const std::string& path) {
  return run_preview_extraction(PreviewRun{
      .media_path = path,
      .file_name = preview_audio_file_name(path),
      .command =
          [&](const std::string& output) {
            FfmpegCommand command;
            command.inputs = {"-i", media_path_argument(path)};
            command.outputs.push_back({{"-vn", "-acodec", "pcm_s16le"}, output});
            return command;
          },
      .failure_message = "ffmpeg audio extract failed for ",
      .no_output_message = "ffmpeg produced no audio output for ",
      .time_limit = kPreviewAudioTimeLimit,
  });
}

}  // namespace tessavolta
