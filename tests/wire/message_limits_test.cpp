/*
 * Checks the nesting and size limits on messages, once on raw text and once on values already
 * parsed, and then the shortened text made of a value. The tables set inputs at a bound beside
 * inputs just past it, and the two helpers build the nesting they need.
 */
#include "wire/message_limits.h"

#include <gtest/gtest.h>

namespace tessavolta {
namespace {

using nlohmann::json;

std::string brackets(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The root is level one, so the loop starts at 1: three levels give {"k":{"k":{}}}. Each
// assignment returns the stored child, which becomes the next parent; going down by pointer keeps
// 100,000 levels from using up the stack.
json nested_objects(std::size_t levels) {
  json root = json::object();
  json* inner = &root;
  for (std::size_t i = 1; i < levels; ++i) inner = &((*inner)["k"] = json::object());
  return root;
}

// Depth counts as brackets open, so 300 unclosed ones are refused. The two quotes count towards
// the size, which is why kMaxMessageBytes - 2 letters land exactly on the bound.
TEST(MessageTextLimits, DepthAndSizeAreCountedWithoutParsing) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> refusal;
  } cases[] = {
      {"flat", R"({"cmd":"probe_media","args":{"path":"/a","kind":"image"}})", std::nullopt},
      {"at the bound", brackets(kMaxMessageDepth), std::nullopt},
      {"one level past", brackets(kMaxMessageDepth + 1), "nested deeper than 256 levels"},
      {"40,000 levels", brackets(40000), "nested deeper than 256 levels"},
      {"opened and never closed", std::string(300, '{'), "nested deeper than 256 levels"},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\"]", std::nullopt},
      {"an escaped quote keeps the string open", R"(["\")" + std::string(1000, '{') + "\"]", std::nullopt},
      {"16 MiB exactly", "\"" + std::string(kMaxMessageBytes - 2, 'x') + "\"", std::nullopt},
      {"one byte more", "\"" + std::string(kMaxMessageBytes - 1, 'x') + "\"", "larger than 16 MiB"},
      {"not JSON: left to the parser", "{not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(message_text_refusal(c.text), c.refusal) << c.what;
}

TEST(MessageValueLimits, DepthAndSizeOfAValueAlreadyRead) {
  struct Case {
    const char* what;
    json value;
    std::optional<std::string> refusal;
  } cases[] = {
      {"scalar", json(3), std::nullopt},
      {"objects at the bound", nested_objects(kMaxMessageDepth), std::nullopt},
      {"objects one level past", nested_objects(kMaxMessageDepth + 1), "nested deeper than 256 levels"},
      {"100,000 levels", nested_objects(100000), "nested deeper than 256 levels"},
      {"a long string", json{{"path", std::string(kMaxMessageBytes, 'x')}}, "larger than 16 MiB"},
      {"a long key", json{{std::string(kMaxMessageBytes, 'k'), 1}}, "larger than 16 MiB"},
      {"a long string alone", json(std::string(kMaxMessageBytes + 1, 'x')), "larger than 16 MiB"},
      {"a large request", json{{"items", json::array({json{{"path", std::string(1 << 20, 'p')}}})}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(message_value_refusal(c.value), c.refusal) << c.what;
}

// The bound counts UTF-8 bytes and leaves out the ellipsis, which appears only when something was
// cut. With a bound of 4, the quote and "ä" take 3 bytes and "ö" would end at 5, so the text stops
// before it.
TEST(JsonHead, ShowsTheStartOfAValueWhateverItsDepthOrSize) {
  struct Case {
    const char* what;
    json value;
    std::size_t max;
    std::string text;
  } cases[] = {
      {"short", json{{"a", 1}, {"b", {true, nullptr, "x"}}}, 60, R"({"a":1,"b":[true,null,"x"]})"},
      {"cut", json::array({1, 2, 3, 4, 5}), 6, "[1,2,3…"},
      {"exactly the bound", json::array({1, 2}), 5, "[1,2]"},
      {"a huge string", json(std::string(kMaxMessageBytes, 'x')), 5, "\"xxxx…"},
      {"a huge key", json{{std::string(1 << 20, 'k'), 1}}, 4, "{\"kk…"},
      {"deep", nested_objects(100000), 12, R"({"k":{"k":{"…)"},
      {"a character is never split", json("äöü"), 4, "\"ä…"},
      {"invalid UTF-8 is replaced", json(std::string("\xff")), 60, "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_head(c.value, c.max), c.text) << c.what;
}

}  // namespace
}  // namespace tessavolta
