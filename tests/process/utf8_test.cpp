/*
 * Checks where UTF-8 text may be cut: at the first invalid byte, or at a byte limit.
 */
#include "process/utf8.h"

#include <gtest/gtest.h>

namespace tessavolta {
namespace {

TEST(Utf8, ValidPrefixEndsAtTheFirstFault) {
  EXPECT_EQ(valid_utf8_prefix_length("plain"), 5u);
  EXPECT_EQ(valid_utf8_prefix_length("ab\xFF"
                                     "cd"),
            2u);
  // Four bytes, but the last two lack their third, so only é counts.
  EXPECT_EQ(valid_utf8_prefix_length("\xC3\xA9\xE2\x82"), 2u);  // é, then a cut-off €
  EXPECT_EQ(valid_utf8_prefix_length(""), 0u);
}

TEST(Utf8, HeadNeverSplitsACharacter) {
  EXPECT_EQ(utf8_head("abc", 5), "abc");
  // Four bytes would end inside €, so the cut falls back to 2.
  EXPECT_EQ(utf8_head("ab\xE2\x82\xAC", 4), "ab");  // € is three bytes
  EXPECT_EQ(utf8_head("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(utf8_head("\xC3\xA9", 1), "");
}

}  // namespace
}  // namespace tessavolta
