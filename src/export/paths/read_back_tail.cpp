#include "export/paths/read_back_tail.h"

#include "export/tool/tool_failure.h"

namespace tessavolta {

ReadBackTail::~ReadBackTail() {
  if (reader_.joinable()) reader_.join();
}

void ReadBackTail::start(std::vector<ReadBackItem> items, CancelFlag cancel, std::string label) {
  if (items.empty()) return;
  reader_ = std::thread([this, items = std::move(items), cancel = std::move(cancel), label = std::move(label)] {
    for (const ReadBackItem& item : items) {
      if (cancel_requested(cancel)) return;
      // Every packet decodes, as the pool proves of the others; nothing
      // else runs on the processors now.
      ReadBackWay way;
      way.deblock = false;
      way.threads = 0;
      const auto damaged = finished_file_error(item.file, item.expected, cancel, nullptr, way);
      if (damaged && !cancel_requested(cancel)) {
        failure_ = StepOutcome::failure(read_back_failure(label + " " + *damaged));
        return;
      }
    }
  });
}

std::optional<StepOutcome> ReadBackTail::wait() {
  if (reader_.joinable()) reader_.join();
  return failure_;
}

}  // namespace tessavolta
