/*
 * Builds progress messages, turns them into JSON and hands them to the callback.
 * finalizing_progress goes through build_export_progress like any other message, and send_progress
 * shields the caller from whatever the callback throws.
 */
#include "export/progress.h"

#include <algorithm>

namespace tessavolta {

ExportProgressPayload build_export_progress(std::uint64_t out_time_ms, std::uint64_t total_duration_ms,
                                            const ExportProgressContext& context, double percent) {
  ExportProgressPayload p;
  p.percent = percent;
  p.out_time_ms = out_time_ms;
  p.total_duration_ms = total_duration_ms;
  p.context = context;
  return p;
}

nlohmann::ordered_json export_progress_json(const ExportProgressPayload& p) {
  // The ordered JSON type keeps keys in insertion order, so the order of the statements below is
  // the order in the message.
  nlohmann::ordered_json out;
  out["percent"] = p.percent;
  out["outTimeMs"] = p.out_time_ms;
  out["totalDurationMs"] = p.total_duration_ms;
  // An empty optional adds no key at all, rather than a null; a value of 0 is still written.
  auto put = [&out](const char* key, const auto& value) {
    if (value) out[key] = *value;
  };
  const ExportProgressContext& c = p.context;
  put("phase", c.phase);
  put("segmentIndex", c.encode_index);
  put("segmentCount", c.encode_count);
  put("segmentsCompleted", c.encodes_completed);
  put("segmentsInFlight", c.encodes_in_flight);
  put("stitchChunkCount", c.stitch_chunk_count);
  put("stitchChunksCompleted", c.stitch_chunks_completed);
  put("stitchPassIndex", c.stitch_pass_index);
  put("stitchPassCount", c.stitch_pass_count);
  put("message", c.message);
  return out;
}

ExportProgressPayload finalizing_progress(std::uint64_t total_duration_ms, double share_read) {
  ExportProgressContext context;
  context.phase = "encode";
  context.message = "Finalizing export…";
  // Clamping comes before the cast because a negative double has no defined conversion to an
  // unsigned integer. A share of 0.25 of 60000 ms gives 15000, and 1.2 gives the full 60000.
  const double share = std::clamp(share_read, 0.0, 1.0);
  const auto out_time = static_cast<std::uint64_t>(static_cast<double>(total_duration_ms) * share);
  return build_export_progress(out_time, total_duration_ms, context, 100.0);
}

void send_progress(const ExportProgressCallback& progress, const ExportProgressPayload& payload) {
  // Calling an empty std::function would throw, so having no listener is handled as a plain
  // return.
  if (!progress) return;
  try {
    progress(payload);
  } catch (...) {
    // A progress message that cannot be delivered never stops the export.
  }
}

}  // namespace tessavolta
