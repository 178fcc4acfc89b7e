#pragma once
// Admits work by its cost against a budget: a tool run starts when what is
// already running plus its own cost fits the budget, and a cost larger than
// the whole budget is admitted alone. First come first served, so that a
// large run is not passed over for ever by small ones.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tessavolta {

class CostGate {
 public:
  explicit CostGate(std::uint64_t budget) : budget_(budget) {}
  CostGate(const CostGate&) = delete;
  CostGate& operator=(const CostGate&) = delete;

  // Blocks until `cost` is admitted; returns the cost held (at most the
  // budget), to be given back to `release`.
  std::uint64_t acquire(std::uint64_t cost);
  void release(std::uint64_t held);
  std::uint64_t budget() const { return budget_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint64_t budget_;
  std::uint64_t in_use_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// Holds a cost for as long as it lives.
class AdmittedCost {
 public:
  AdmittedCost(CostGate& gate, std::uint64_t cost) : gate_(gate), held_(gate.acquire(cost)) {}
  AdmittedCost(const AdmittedCost&) = delete;
  AdmittedCost& operator=(const AdmittedCost&) = delete;
  ~AdmittedCost() { gate_.release(held_); }

 private:
  CostGate& gate_;
  std::uint64_t held_;
};

}  // namespace tessavolta
