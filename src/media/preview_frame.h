#pragma once
// A still picture of a media file at a given time, as a JPEG file the page
// can show in place of a video clip.

#include <optional>
#include <string>
#include <string_view>

#include "media/preview_output.h"
#include "probe/cost_gate.h"
#include "probe/picture_cost.h"

namespace tessavolta {

using ExtractPreviewFrameResult = PreviewFileResult;

// "slideshow-preview-frame-<pid>-<path hash>-<seek ms>.jpg"; no seek time
// counts as 0.
std::string preview_frame_file_name(std::string_view media_path, std::optional<double> seek_sec);

// A seek time as ffmpeg receives it: six digits after the point, the sign
// kept ("2.500000", "-1.000000").
std::string seek_argument(double seek_sec);

// A picture's still waits for room for its decode in `gate`.
ExtractPreviewFrameResult extract_preview_frame_file(const std::string& path, std::optional<double> seek_sec,
                                                     CostGate& gate = picture_decode_gate());

}  // namespace tessavolta
