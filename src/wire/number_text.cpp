#include "wire/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tessavolta {

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "infinity" : "-infinity";
  if (value == 0.0) return "0";
  // Plain digits between a millionth and 1e21, as a script engine writes
  // numbers; an exponent outside.
  const double size = std::fabs(value);
  const auto format = size >= 1e-6 && size < 1e21 ? std::chars_format::fixed : std::chars_format::scientific;
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
  const std::string raw(buffer.data(), written.ptr);
  const auto e = raw.find('e');
  if (e == std::string::npos) return raw;
  // "1e+300" and "1e-07" are written "1e300" and "1e-7".
  std::string out = raw.substr(0, e + 1);
  std::size_t digits = e + 1;
  if (raw[digits] == '+') {
    ++digits;
  } else if (raw[digits] == '-') {
    out += '-';
    ++digits;
  }
  while (digits + 1 < raw.size() && raw[digits] == '0') ++digits;
  out += raw.substr(digits);
  return out;
}

}  // namespace tessavolta
