/*
 * Admits callers in ticket order once their cost, cut to the budget, fits beside what is running;
 * release must get back the figure acquire returned, not the cost asked for.
 */
#include "probe/cost_gate.h"

#include <algorithm>

namespace tessavolta {

std::uint64_t CostGate::acquire(std::uint64_t cost) {
  const std::uint64_t held = std::min(cost, budget_);
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  changed_.wait(lock, [&] { return ticket == serving_ && in_use_ + held <= budget_; });
  in_use_ += held;
  ++serving_;
  // The next in line may fit beside this one.
  changed_.notify_all();
  return held;
}

void CostGate::release(std::uint64_t held) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= held;
  }
  changed_.notify_all();
}

}  // namespace tessavolta
