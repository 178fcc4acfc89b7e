#include "export/progress.h"

#include <algorithm>

namespace tessavolta {

ExportProgressPayload build_export_progress(std::uint64_t out_time_ms, std::uint64_t total_duration_ms,
                                            const ExportProgressContext& context, double percent) {
  ExportProgressPayload p;
  p.percent = percent;
  p.out_time_ms = out_time_ms;
  p.total_duration_ms = total_duration_ms;
  p.phase = context.phase;
  p.encode_index = context.encode_index;
  p.encode_count = context.encode_count;
  p.encodes_completed = context.encodes_completed;
  p.encodes_in_flight = context.encodes_in_flight;
  p.stitch_chunk_count = context.stitch_chunk_count;
  p.stitch_chunks_completed = context.stitch_chunks_completed;
  p.stitch_pass_index = context.stitch_pass_index;
  p.stitch_pass_count = context.stitch_pass_count;
  p.message = context.message;
  return p;
}

nlohmann::ordered_json export_progress_json(const ExportProgressPayload& p) {
  nlohmann::ordered_json out;
  out["percent"] = p.percent;
  out["outTimeMs"] = p.out_time_ms;
  out["totalDurationMs"] = p.total_duration_ms;
  auto put = [&out](const char* key, const auto& value) {
    if (value) out[key] = *value;
  };
  put("phase", p.phase);
  put("segmentIndex", p.encode_index);
  put("segmentCount", p.encode_count);
  put("segmentsCompleted", p.encodes_completed);
  put("segmentsInFlight", p.encodes_in_flight);
  put("stitchChunkCount", p.stitch_chunk_count);
  put("stitchChunksCompleted", p.stitch_chunks_completed);
  put("stitchPassIndex", p.stitch_pass_index);
  put("stitchPassCount", p.stitch_pass_count);
  put("message", p.message);
  return out;
}

ExportProgressPayload finalizing_progress(std::uint64_t total_duration_ms, double share_read) {
  ExportProgressContext context;
  context.phase = "encode";
  context.message = "Finalizing export…";
  const double share = std::clamp(share_read, 0.0, 1.0);
  const auto out_time = static_cast<std::uint64_t>(static_cast<double>(total_duration_ms) * share);
  return build_export_progress(out_time, total_duration_ms, context, 100.0);
}

void send_progress(const ExportProgressCallback& progress, const ExportProgressPayload& payload) {
  if (!progress) return;
  try {
    progress(payload);
  } catch (...) {
    // A progress message that cannot be delivered never stops the export.
  }
}

}  // namespace tessavolta
