/*
 * Runs a frame's row bands on the caller and on threads that wait between frames. A split
 * publishes the band function and row count under the mutex, starts a new round, draws the first
 * band itself and sleeps until the helpers have counted themselves out.
 */
#include "export/draw/row_team.h"

#include <algorithm>

namespace tessavolta {
namespace {

constexpr std::uint64_t kPixelsPerHelper = 2'500'000;
constexpr unsigned kMostHelpers = 3;

// Neighbouring bands share this boundary, so no row is skipped or drawn twice: 10 rows among 4
// members start at 0, 2, 5 and 7, and member 4 gives the end, 10.
std::uint32_t band_start(std::uint32_t count, unsigned members, unsigned member) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * member / members);
}

}  // namespace

unsigned row_helpers_for(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  const std::uint64_t shares = (pixels + kPixelsPerHelper - 1) / kPixelsPerHelper;
  return static_cast<unsigned>(std::min<std::uint64_t>(kMostHelpers, shares > 0 ? shares - 1 : 0));
}

RowTeam::RowTeam(unsigned helpers) {
  helpers_.reserve(helpers);
  for (unsigned m = 1; m <= helpers; ++m) helpers_.emplace_back([this, m] { serve(m); });
}

RowTeam::~RowTeam() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void RowTeam::split(std::uint32_t count, const Band& band) {
  const unsigned members = this->members();
  {
    std::lock_guard lock(mutex_);
    band_ = &band;
    count_ = count;
    pending_ = members - 1;
    // A helper compares this number with the last round it served, so a spurious wake cannot make
    // it draw its band again.
    ++round_;
  }
  work_.notify_all();
  band(0, band_start(count, members, 1), 0);
  std::unique_lock lock(mutex_);
  // The helpers hold a pointer to the caller's `band`, so it must outlive their last call.
  done_.wait(lock, [this] { return pending_ == 0; });
  band_ = nullptr;
}

void RowTeam::serve(unsigned member) {
  std::uint64_t seen = 0;
  for (;;) {
    const Band* band = nullptr;
    std::uint32_t count = 0;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return closing_ || round_ != seen; });
      if (closing_) return;
      seen = round_;
      band = band_;
      count = count_;
    }
    const unsigned members = this->members();
    (*band)(band_start(count, members, member), band_start(count, members, member + 1), member);
    {
      std::lock_guard lock(mutex_);
      --pending_;
    }
    done_.notify_one();
  }
}

}  // namespace tessavolta
