#pragma once
// Before a long encode starts, every picture that a video job shows is made
// to yield a frame: a photo that cannot be decoded (a copy cut short), or a
// video clip asked to start past its last frame, would otherwise leave the
// encoder waiting for a frame that never comes. A few short ffmpeg runs,
// each decoding one frame of several inputs, find such an input and name it.

#include <optional>
#include <string>
#include <vector>

#include "export/request/request.h"
#include "export/result.h"
#include "export/tool/watched_run.h"
#include "probe/cost_gate.h"
#include "probe/picture_cost.h"

namespace tessavolta {

// One input to decode: a still picture, or a video file from a point on.
struct VisualProbeInput {
  std::string path;
  bool video = false;
  std::uint64_t start_ms = 0;  // video only
  std::string clip_id;         // the first segment that shows it, for the message
  int reduction = 0;           // a still's decode at 1/2^reduction: whether it decodes shows at any size
};

// The distinct inputs that the video segments of a "muxed" or "video_only"
// job read, in segment order: every still, and every video clip that starts
// after its file's beginning; none for the other kinds. Segments whose asset
// is not in the request are left to the planner's own message.
std::vector<VisualProbeInput> visual_probe_inputs(const RunExportRequest& request);

// The command line of one decode run: each input's options and path, then
// one null output of one frame per input; the run fails when any of them
// gets no frame.
std::vector<std::string> visual_probe_args(const std::vector<VisualProbeInput>& batch);

// Decodes every input, a few per run: as many as fit `gate`'s budget, each
// run waiting for room in it. Nothing when all yield a frame; otherwise the
// export's answer: "invalid_input" naming the first input in order that
// yields none, "ffmpeg_failed" when ffmpeg cannot be started, or
// "cancelled".
std::optional<ExportRunResult> check_visual_inputs(const RunExportRequest& request, const CancelFlag& cancel,
                                                   CostGate& gate = picture_decode_gate());

}  // namespace tessavolta
