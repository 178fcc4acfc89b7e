/*
 * Decides between the whole file, one part and a refusal by reading the Range value from the
 * outside in: unit, single range, then the numbers on either side of the dash. Anything that does
 * not parse falls back to the default answer, Whole, while numbers too large for 64 bits are kept
 * apart from malformed ones because they still have a meaning.
 */
#include "platform/web/byte_range.h"

#include <limits>

namespace tessavolta::platform {
namespace {

using Kind = ByteRangeAnswer::Kind;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

enum class Number { Ok, Empty, NotDigits, TooLarge };

// Writes `out` only on Ok. After an overflow the scan goes on, so that a later stray character
// still makes the text NotDigits instead of TooLarge.
Number parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return Number::Empty;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  bool too_large = false;
  for (char c : text) {
    if (c < '0' || c > '9') return Number::NotDigits;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since the product would wrap. With value 1844674407370955161 a
    // digit 5 still fits, giving exactly the maximum, and a digit 6 does not.
    if (value > (kMax - digit) / 10) too_large = true;
    if (!too_large) value = value * 10 + digit;
  }
  if (too_large) return Number::TooLarge;
  out = value;
  return Number::Ok;
}

}  // namespace

ByteRangeAnswer choose_byte_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header) return {};
  std::string_view spec = trimmed(*header);
  constexpr std::string_view kUnit = "bytes=";
  if (!spec.starts_with(kUnit)) return {};
  spec = trimmed(spec.substr(kUnit.size()));
  if (spec.find(',') != std::string_view::npos) return {};  // several ranges: the whole file
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view first_text = trimmed(spec.substr(0, dash));
  const std::string_view last_text = trimmed(spec.substr(dash + 1));
  const ByteRangeAnswer unsatisfiable{Kind::Unsatisfiable, 0, 0};

  if (first_text.empty()) {
    // "-N": the last N bytes.
    std::uint64_t suffix = 0;
    const Number n = parse_number(last_text, suffix);
    if (n == Number::TooLarge)
      suffix = size;  // more than the file: all of it
    else if (n != Number::Ok)
      return {};
    if (suffix == 0 || size == 0) return unsatisfiable;
    if (suffix > size) suffix = size;
    // For 1000 bytes, "-200" gives 800 to 999. The checks above keep both subtractions from
    // wrapping.
    return {Kind::Part, size - suffix, size - 1};
  }

  std::uint64_t first = 0;
  const Number f = parse_number(first_text, first);
  if (f == Number::TooLarge) return unsatisfiable;  // past the end of any file
  if (f != Number::Ok) return {};
  // An open end or one past the file stops at the last byte: for 1000 bytes, "500-" and "500-2000"
  // both give 500 to 999. An empty file gets 0 here to avoid wrapping, and the check on `first`
  // below then refuses it.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    std::uint64_t asked = 0;
    const Number l = parse_number(last_text, asked);
    if (l == Number::Ok) {
      if (asked < first) return {};  // not a range: ignored
      if (asked < last) last = asked;
    } else if (l != Number::TooLarge) {
      return {};
    }
  }
  if (first >= size) return unsatisfiable;
  return {Kind::Part, first, last};
}

}  // namespace tessavolta::platform
