/*
 * Decodes finished pieces on background threads to find damaged ones. start() gives each item its
 * own reader and result slot, and wait() joins every reader before it looks at the slots, so
 * failures_ needs no lock. The destructor joins as well, because destroying a std::thread that is
 * still joinable ends the program.
 */
#include "export/paths/read_back_tail.h"

#include "export/tool/tool_failure.h"

namespace tessavolta {

std::optional<StepOutcome> read_back_piece(const ReadBackItem& item, const CancelFlag& cancel, const std::string& label,
                                           unsigned threads) {
  ReadBackWay way;
  way.deblock = false;
  way.threads = threads;
  const auto damaged = finished_file_error(item.file, item.expected, cancel, nullptr, way);
  // The flag is looked at after the check, so an error that comes back once the job is cancelled
  // is dropped.
  if (!damaged || cancel_requested(cancel)) return std::nullopt;
  return StepOutcome::failure(read_back_failure(label + " " + *damaged));
}

ReadBackTail::~ReadBackTail() { join(); }

void ReadBackTail::join() {
  // A joined thread is no longer joinable, so the destructor's pass after wait() does nothing.
  for (std::thread& reader : readers_) {
    if (reader.joinable()) reader.join();
  }
}

void ReadBackTail::start(std::vector<ReadBackItem> items, const CancelFlag& cancel, const std::string& label) {
  // Sized before any thread starts: each writes only its own slot.
  failures_.resize(items.size());
  readers_.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    // On every processor: nothing else keeps them busy now.
    readers_.emplace_back([this, k, item = std::move(items[k]), cancel, label] {
      failures_[k] = read_back_piece(item, cancel, label, 0);
    });
  }
}

std::optional<StepOutcome> ReadBackTail::wait() {
  join();
  for (const auto& failure : failures_) {
    if (failure) return failure;
  }
  return std::nullopt;
}

}  // namespace tessavolta
