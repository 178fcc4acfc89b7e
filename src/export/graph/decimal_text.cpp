/*
 * Formats doubles with to_chars, which ignores the locale, and rounds them with std::round before
 * any narrowing.
 */
#include "export/graph/decimal_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tessavolta {

std::string fixed6(double value) {
  if (!std::isfinite(value)) value = 0.0;
  // The longest double needs 317 characters: sign, 309 digits, point, six decimals.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (ec != std::errc()) return "0.000000";
  std::string text(buffer, end);
  // -0.0000004 arrives here as "-0.000000".
  if (text == "-0.000000") text.erase(0, 1);
  return text;
}

double round_half_away(double value) { return std::round(value); }

std::uint32_t round_to_u32(double value) {
  const double r = std::round(value);
  // Negated so that NaN gives 0 too; casting it would be undefined.
  if (!(r > 0.0)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(r);
}

}  // namespace tessavolta
