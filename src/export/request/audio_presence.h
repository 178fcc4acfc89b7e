#pragma once
// Which media files of an export have no sound: a video clip filmed
// without audio still has an audio segment, which the audio graph renders
// as silence. This runs ffprobe, so it belongs to the export run, before
// the graph is built.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/request/request.h"

namespace tessavolta {

// Whether the file has an audio stream; nothing when ffprobe cannot tell
// (it cannot start, or cannot read the file).
std::optional<bool> file_has_audio_stream(const std::string& ffprobe_program, const std::string& path);

// The ids of the assets named by `segments` whose files have no audio
// stream. A file that cannot be probed is left out: its encoder run then
// reports the real problem.
std::set<std::string> find_assets_without_audio(const std::vector<AudioSegmentInput>& segments,
                                                const std::vector<ExportAssetInput>& assets,
                                                const std::string& ffprobe_program);

}  // namespace tessavolta
