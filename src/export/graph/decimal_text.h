#pragma once
// Numbers written into media-tool arguments and filter texts. They never
// depend on the process locale: a decimal always has a point and exactly
// six digits after it.

#include <cstdint>
#include <string>

namespace tessavolta {

// 30 -> "30.000000", -349.0909090 -> "-349.090909". A value that rounds to
// zero is written without a sign; a value that is not finite is written as 0.
std::string fixed6(double value);

// Half away from zero, as the framing and the placement use it.
double round_half_away(double value);

// round_half_away, then 0 for negatives and saturated at the 32-bit limit.
std::uint32_t round_to_u32(double value);

}  // namespace tessavolta
