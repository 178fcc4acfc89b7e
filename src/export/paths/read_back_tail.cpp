#include "export/paths/read_back_tail.h"

#include "export/tool/tool_failure.h"

namespace tessavolta {

ReadBackTail::~ReadBackTail() { join(); }

void ReadBackTail::join() {
  for (std::thread& reader : readers_) {
    if (reader.joinable()) reader.join();
  }
}

void ReadBackTail::start(std::vector<ReadBackItem> items, const CancelFlag& cancel, const std::string& label) {
  // Sized before any thread starts: each writes only its own slot.
  failures_.resize(items.size());
  readers_.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    readers_.emplace_back([this, k, item = std::move(items[k]), cancel, label] {
      // Every packet decodes, as the pool proves of the others; nothing
      // else keeps the processors busy now.
      ReadBackWay way;
      way.deblock = false;
      way.threads = 0;
      const auto damaged = finished_file_error(item.file, item.expected, cancel, nullptr, way);
      if (damaged && !cancel_requested(cancel)) {
        failures_[k] = StepOutcome::failure(read_back_failure(label + " " + *damaged));
      }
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
