#pragma once
// The pieces still to be read back when the last encodes end: read on every
// processor beside the steps that follow (the join and the mux copy
// packets, the check of the finished file only counts them: the processors
// are idle), and waited for before the finished file moves into place, so
// that none does before every piece of it has been read back.

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/finished_file_check.h"
#include "export/session.h"
#include "export/tool/tool_run.h"

namespace tessavolta {

struct ReadBackItem {
  std::filesystem::path file;
  FinishedFileExpectation expected;
};

// Reads `item` back on `threads` threads (0: every processor), proving
// only that every packet decodes; the failure, with `label` leading its
// details, when the file is damaged (none once the job is cancelled).
std::optional<StepOutcome> read_back_piece(const ReadBackItem& item, const CancelFlag& cancel, const std::string& label,
                                           unsigned threads);

class ReadBackTail {
 public:
  ReadBackTail() = default;
  ReadBackTail(const ReadBackTail&) = delete;
  ReadBackTail& operator=(const ReadBackTail&) = delete;
  // Waits for a reading that was started: nothing outlives the job.
  ~ReadBackTail();

  // Starts reading `items`, each on a thread of its own (they are the last
  // round's pieces, one per encoder at most); `label` leads a damaged
  // file's details as the pool's own read-back would. Called once, by the
  // pool, when its encodes are done.
  void start(std::vector<ReadBackItem> items, const CancelFlag& cancel, const std::string& label);
  // Waits for the reading; the failure of the first damaged file in the
  // items' order, if any (none once the job is cancelled: the cancel is
  // the answer).
  std::optional<StepOutcome> wait();

 private:
  void join();
  std::vector<std::thread> readers_;
  std::vector<std::optional<StepOutcome>> failures_;
};

}  // namespace tessavolta
