#pragma once
// Probing many files at once at the speed of the machine: as many at a time
// as there are processors, while the ffprobe runs in flight together stay
// within a memory budget (a big picture's decode waits for room rather than
// piling up beside others). Results are handed on in the items' order, each
// as soon as it and every one before it are done.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "probe/types.h"

namespace tessavolta {

// Memory of the ffprobe runs in flight together: room for eight decodes of
// a 12-megapixel photo side by side, or two of a 100-megapixel scan.
inline constexpr std::uint64_t kBatchProbeToolBudgetBytes = 1ull << 30;

struct BatchProbeLimits {
  std::size_t workers = 1;  // files probed at the same time
  std::uint64_t tool_budget_bytes = kBatchProbeToolBudgetBytes;
};

// One worker per processor.
BatchProbeLimits default_batch_probe_limits();

struct BatchProbeHooks {
  // Why an item's path may not be read, or nothing: a refused item is
  // answered "not_allowed" with the refusal and never opened. Asked on the
  // calling thread, of every item in order, before anything is probed.
  std::function<std::optional<std::string>(const std::string& path)> refusal;
  // Called once per item, in index order, on the calling thread.
  std::function<void(std::size_t index, const ProbeResult& result)> in_order;
};

// One result per item, in the items' order.
std::vector<ProbeResult> probe_batch(const std::vector<ProbeMediaItem>& items, const BatchProbeHooks& hooks,
                                     const BatchProbeLimits& limits = default_batch_probe_limits());

}  // namespace tessavolta
