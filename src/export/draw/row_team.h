#pragma once
// Threads that share the rows of one frame's drawing. A feed draws its
// frames one after another, and its encoder waits for each: at 3840×2160 a
// frame took the feed's one thread about 28 ms, so the one encoder that
// fits the memory budget there ran at the feed's pace with half of the
// processors idle. The rows of a frame are independent, so a team draws
// them in bands, each member with its own scratch, and the frame is the
// same to the byte whatever the team's size.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessavolta {

class RowTeam {
 public:
  // `helpers` threads beside the caller; 0 draws on the caller alone.
  explicit RowTeam(unsigned helpers);
  ~RowTeam();
  RowTeam(const RowTeam&) = delete;
  RowTeam& operator=(const RowTeam&) = delete;

  // Members drawing, the caller included.
  unsigned members() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Runs `band(begin, end, member)` over [0, count) cut into one band per
  // member, the caller taking the first; returns when every band is done.
  using Band = std::function<void(std::uint32_t begin, std::uint32_t end, unsigned member)>;
  void split(std::uint32_t count, const Band& band);

 private:
  void serve(unsigned member);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  const Band* band_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint64_t round_ = 0;
  unsigned pending_ = 0;
  bool closing_ = false;
};

// Helpers for a feed of frames of this size: one for every 2.5 megapixels,
// or part of them, beyond the first 2.5, at most three (none at 1920×1080,
// where several encoders run, each with its own feed; three at 3840×2160,
// where one encoder runs).
unsigned row_helpers_for(std::uint32_t width, std::uint32_t height);

// A null team draws on the caller alone.
inline void split_rows(RowTeam* team, std::uint32_t count, const RowTeam::Band& band) {
  if (team == nullptr || team->members() == 1) {
    band(0, count, 0);
  } else {
    team->split(count, band);
  }
}

}  // namespace tessavolta
