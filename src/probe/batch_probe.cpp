#include "probe/batch_probe.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "probe/cost_gate.h"
#include "probe/ffprobe.h"

namespace tessavolta {
namespace {

// The state the workers share with the thread that hands results on.
class BatchState {
 public:
  explicit BatchState(std::size_t count) : results_(count) {}

  // The next item nobody has taken, lowest index first: results then come
  // in about the order they are handed on.
  std::optional<std::size_t> take() {
    std::lock_guard lock(mutex_);
    if (next_ == results_.size()) return std::nullopt;
    return next_++;
  }

  void finish(std::size_t index, ProbeResult result) {
    {
      std::lock_guard lock(mutex_);
      results_[index] = std::move(result);
    }
    done_.notify_all();
  }

  // A worker that throws (out of memory) fails the whole batch, as the
  // one loop did before: the first failure is raised on the calling thread.
  void fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = error;
      next_ = results_.size();
    }
    done_.notify_all();
  }

  const ProbeResult& wait_for(std::size_t index) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return results_[index].has_value() || error_; });
    if (error_) std::rethrow_exception(error_);
    return *results_[index];
  }

  std::vector<ProbeResult> take_results() {
    std::vector<ProbeResult> out;
    out.reserve(results_.size());
    for (auto& r : results_) out.push_back(std::move(*r));
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t next_ = 0;
  std::exception_ptr error_;
  std::vector<std::optional<ProbeResult>> results_;
};

ProbeResult probe_one(const ProbeMediaItem& item, const std::optional<std::string>& refusal, CostGate& gate) {
  if (refusal) return ProbeResult::error(ProbeErrorCode::NotAllowed, *refusal);
  ProbeStep step = probe_media_file_without_tool(item.path, item.kind);
  if (step.answer) return std::move(*step.answer);
  const AdmittedCost admitted(gate, step.tool_cost_bytes);
  return probe_media_file_with_tool(item.path, item.kind);
}

}  // namespace

BatchProbeLimits default_batch_probe_limits() {
  return {std::max(1u, std::thread::hardware_concurrency()), kBatchProbeToolBudgetBytes};
}

std::vector<ProbeResult> probe_batch(const std::vector<ProbeMediaItem>& items, const BatchProbeHooks& hooks,
                                     const BatchProbeLimits& limits) {
  std::vector<std::optional<std::string>> refusals(items.size());
  if (hooks.refusal) {
    for (std::size_t i = 0; i < items.size(); ++i) refusals[i] = hooks.refusal(items[i].path);
  }
  BatchState state(items.size());
  CostGate gate(limits.tool_budget_bytes);
  {
    // Each worker starts and waits for its own tool runs: a child is tied to
    // the thread that started it. The workers are joined before returning,
    // so nothing outlives the call.
    const auto work = [&] {
      try {
        while (auto index = state.take()) state.finish(*index, probe_one(items[*index], refusals[*index], gate));
      } catch (...) {
        state.fail(std::current_exception());
      }
    };
    std::vector<std::jthread> workers;
    const std::size_t count = std::min(std::max<std::size_t>(1, limits.workers), items.size());
    for (std::size_t w = 0; w < count; ++w) {
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // a machine out of threads probes with the workers it has
      }
    }
    if (workers.empty()) work();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ProbeResult& result = state.wait_for(i);
      if (hooks.in_order) hooks.in_order(i, result);
    }
  }
  return state.take_results();
}

}  // namespace tessavolta
