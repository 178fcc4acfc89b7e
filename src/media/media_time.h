#pragma once
// Seconds (as tools and the page give them) to whole milliseconds.

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessavolta {

// Nearest millisecond, halves away from zero; a negative or not-a-number
// time gives 0 and a time beyond the 64-bit range its largest value.
inline std::uint64_t milliseconds_from_seconds(double seconds) {
  const double ms = std::round(seconds * 1000.0);
  if (!(ms > 0.0)) return 0;
  if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

}  // namespace tessavolta
