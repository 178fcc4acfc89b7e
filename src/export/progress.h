#pragma once
// The progress messages of a running export and the callback that receives
// them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessavolta {

// The encode_* fields count the encodes of the pool, the default path's
// pieces or the segmented path's segment files alike; the message object
// still carries them under the keys the web UI reads (segmentIndex, ...).
struct ExportProgressContext {
  std::optional<std::uint64_t> encode_index;
  std::optional<std::uint64_t> encode_count;
  std::optional<std::uint64_t> encodes_completed;
  std::optional<std::uint64_t> encodes_in_flight;
  std::optional<std::uint64_t> stitch_chunk_count;
  std::optional<std::uint64_t> stitch_chunks_completed;
  std::optional<std::uint64_t> stitch_pass_index;
  std::optional<std::uint64_t> stitch_pass_count;
  std::optional<std::string> phase;  // "encode", "encode_segments", "stitch", "mux"
  std::optional<std::string> message;
};

// What a message carries: where the run is, and the context it is in.
struct ExportProgressPayload {
  double percent = 0.0;
  std::uint64_t out_time_ms = 0;
  std::uint64_t total_duration_ms = 0;
  ExportProgressContext context;
};

ExportProgressPayload build_export_progress(std::uint64_t out_time_ms, std::uint64_t total_duration_ms,
                                            const ExportProgressContext& context, double percent);

// The message object: percent, outTimeMs, totalDurationMs, then every other
// key that has a value, in a fixed order with "message" last.
nlohmann::ordered_json export_progress_json(const ExportProgressPayload& payload);

// Receives every progress message of the running export; may be called from
// several threads, one message at a time per caller.
using ExportProgressCallback = std::function<void(const ExportProgressPayload&)>;

// The message of the finished file's read-back, the job's last step after
// its encoding is done: percent 100, phase "encode", "Finalizing export…",
// and the share of the file read so far as the output time.
ExportProgressPayload finalizing_progress(std::uint64_t total_duration_ms, double share_read);

// Passes one message on; a failure to deliver it never stops the export.
void send_progress(const ExportProgressCallback& progress, const ExportProgressPayload& payload);

}  // namespace tessavolta
