#pragma once
// Which part of a file the local-file origin sends for a request's Range
// header. One range is served as asked (206); a request for several ranges
// gets the whole file (200), never one copy of the file per range; a range
// that starts past the end, or whose numbers do not fit, gets 416. A header
// that is not a byte range at all is ignored, as HTTP asks.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessavolta::platform {

struct ByteRangeAnswer {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;  // with Part: the first and last byte sent
  std::uint64_t last = 0;
  bool operator==(const ByteRangeAnswer&) const = default;
};

// `header` is the Range header's value, nothing when the request has none.
ByteRangeAnswer choose_byte_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace tessavolta::platform
