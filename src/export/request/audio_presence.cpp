/*
 * Asks ffprobe whether media files hold sound and gathers the ids of those that do not.
 * find_assets_without_audio runs one probe at a time through file_has_audio_stream, waiting for
 * each.
 */
#include "export/request/audio_presence.h"

#include "export/graph/filtergraph.h"
#include "process/child_process.h"

namespace tessavolta {

std::optional<bool> file_has_audio_stream(const std::string& ffprobe_program, const std::string& path) {
  auto out = run_process(ffprobe_program, {"-v", "error", "-select_streams", "a", "-show_entries", "stream=index",
                                           "-of", "csv=p=0", "-i", ffmpeg_input_path(path)});
  if (!out || !out->status.success()) return std::nullopt;
  // ffprobe prints an index for each audio stream it selects, so output of nothing but whitespace
  // means there is none.
  return out->out.find_first_not_of(" \r\n\t") != std::string::npos;
}

std::set<std::string> find_assets_without_audio(const std::vector<AudioSegmentInput>& segments,
                                                const std::vector<ExportAssetInput>& assets,
                                                const std::string& ffprobe_program) {
  std::set<std::string> checked;
  std::set<std::string> silent;
  for (const AudioSegmentInput& segment : segments) {
    // Several segments may share an asset; the set limits it to one probe.
    if (!checked.insert(segment.asset_id).second) continue;
    const ExportAssetInput* asset = find_asset(assets, segment.asset_id);
    if (!asset) continue;
    // An optional equals false only when it holds false, so an unanswered probe does not count as
    // silent.
    if (file_has_audio_stream(ffprobe_program, asset->path) == false) silent.insert(asset->asset_id);
  }
  return silent;
}

}  // namespace tessavolta
