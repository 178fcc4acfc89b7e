/*
 * Compares the text made from doubles with the expected spelling, covering whole numbers,
 * fractions, both ends of the plain notation and the values that are not finite.
 */
#include "wire/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessavolta {
namespace {

TEST(NumberText, NumbersAreWrittenAsAPersonWritesThem) {
  struct Case {
    double value;
    const char* text;
  };
  // 1e20 is written out but 1e21 takes an exponent; 0.000001 stays plain but 1e-7 does not.
  // Negative zero loses its sign.
  const Case cases[] = {
      {29.97, "29.97"},
      {30.0, "30"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {1e300, "1e300"},
      {-1e300, "-1e300"},
      {1e-7, "1e-7"},
      {1.5e-300, "1.5e-300"},
      {1e21, "1e21"},
      {1e20, "100000000000000000000"},
      {100000.0, "100000"},
      {1e9, "1000000000"},
      {0.000001, "0.000001"},
      {4294967296.0, "4294967296"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "infinity"},
      {-std::numeric_limits<double>::infinity(), "-infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace tessavolta
