#pragma once
// The sound of a media file as an uncompressed WAV file the page can decode
// and play in place of the source.

#include <string>
#include <string_view>

#include "media/preview_output.h"

namespace tessavolta {

using ExtractPreviewAudioResult = PreviewFileResult;

// "slideshow-preview-audio-<path hash>.wav": the same source always gets
// the same name, also across runs.
std::string preview_audio_file_name(std::string_view media_path);

ExtractPreviewAudioResult extract_preview_audio_file(const std::string& path);

}  // namespace tessavolta
