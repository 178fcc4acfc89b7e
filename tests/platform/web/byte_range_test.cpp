/*
 * Runs choose_byte_range over a table of Range headers and file sizes. The answer is one part with
 * inclusive ends, the whole file, or unsatisfiable.
 */
#include "platform/web/byte_range.h"

#include <gtest/gtest.h>

#include <string>

namespace tessavolta::platform {
namespace {

using Kind = ByteRangeAnswer::Kind;

TEST(ByteRange, OneRangeIsServedSeveralGetTheWholeFileAndImpossibleOnesAre416) {
  const ByteRangeAnswer whole{};
  const ByteRangeAnswer unsatisfiable{Kind::Unsatisfiable, 0, 0};
  // Asks for the full file 2001 times in one header; the answer must still be the file once.
  std::string many = "bytes=0-";
  for (int i = 0; i < 2000; ++i) many += ",0-";
  // Both ends count, so 10-19 is ten bytes, and the suffix -10 of 100 bytes is 90 to 99. Numbers
  // too large for 64 bits must not wrap: 18446744073709551616 is 2^64 and would become 0, a valid
  // start. An oversized end or suffix is cut to the file, while an oversized start is
  // unsatisfiable.
  struct Case {
    std::optional<std::string> header;
    std::uint64_t size;
    ByteRangeAnswer answer;
  } cases[] = {
      {std::nullopt, 100, whole},
      {"bytes=10-19", 100, {Kind::Part, 10, 19}},
      {"bytes=10-", 100, {Kind::Part, 10, 99}},
      {"bytes=90-200", 100, {Kind::Part, 90, 99}},  // the end is cut to the file
      {"bytes=0-0", 100, {Kind::Part, 0, 0}},
      {"bytes=99-99", 100, {Kind::Part, 99, 99}},
      {"bytes=-10", 100, {Kind::Part, 90, 99}},
      {"bytes=-1000", 100, {Kind::Part, 0, 99}},
      {" bytes= 10 - 19 ", 100, {Kind::Part, 10, 19}},
      {"bytes=0-99999999999999999999999999", 100, {Kind::Part, 0, 99}},
      {"bytes=-99999999999999999999999999", 100, {Kind::Part, 0, 99}},
      // Several ranges: the whole file, once.
      {"bytes=0-1,5-6", 100, whole},
      {many, 300u << 20, whole},
      // Past the end, or a start no file can reach.
      {"bytes=100-", 100, unsatisfiable},
      {"bytes=100-200", 100, unsatisfiable},
      {"bytes=99999999999999999999999999-", 100, unsatisfiable},
      {"bytes=18446744073709551616-", 100, unsatisfiable},
      {"bytes=-0", 100, unsatisfiable},
      {"bytes=0-", 0, unsatisfiable},
      {"bytes=-5", 0, unsatisfiable},
      // Not a byte range: ignored.
      {"items=0-10", 100, whole},
      {"bytes=", 100, whole},
      {"bytes=abc", 100, whole},
      {"bytes=1-a", 100, whole},
      {"bytes=-", 100, whole},
      {"bytes=20-10", 100, whole},
      {"bytes=+1-2", 100, whole},
  };
  for (const auto& c : cases) {
    // The view points into the case's own string, which outlives the call.
    auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
    EXPECT_EQ(choose_byte_range(header, c.size), c.answer)
        << (c.header ? c.header->substr(0, 40) : "(none)") << " of " << c.size;
  }
}

}  // namespace
}  // namespace tessavolta::platform
