/*
 * Measures JSON against the depth and size bounds, once as raw text and once as a parsed value,
 * and renders a shortened form of a value for messages. The text check is a single pass over the
 * characters, while the two value walks keep their own stack of frames in place of recursion. Both
 * checks count the outermost container as level one, so they agree on which nesting is too deep.
 */
#include "wire/message_limits.h"

#include <vector>

#include "process/utf8.h"

namespace tessavolta {
namespace {

using json = nlohmann::json;

std::string too_deep() { return "nested deeper than " + std::to_string(kMaxMessageDepth) + " levels"; }
std::string too_large() {
  return "larger than " + std::to_string(kMaxMessageBytes / (std::size_t{1024} * 1024)) + " MiB";
}

// A lower bound of a scalar's length as JSON text: enough to bound the size
// without writing numbers out.
std::size_t scalar_bytes(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      // The two quotes are counted, but not the extra bytes that escapes would add.
      return value.get_ref<const std::string&>().size() + 2;
    case json::value_t::boolean:
      return value.get<bool>() ? 4 : 5;
    case json::value_t::null:
      return 4;
    case json::value_t::binary:
      return value.get_binary().size();
    default:
      return 1;
  }
}

// A string as JSON text, from at most `max_bytes` of its bytes: a long
// string is cut before it is escaped, so its full length is never written.
std::string quoted_head(const std::string& text, std::size_t max_bytes) {
  const json cut = text.size() > max_bytes ? json(text.substr(0, max_bytes)) : json(text);
  // The cut may fall inside a character; with the replace handler the broken bytes become U+FFFD,
  // where the default handler would throw.
  return cut.dump(-1, ' ', false, json::error_handler_t::replace);
}

// An open container and the child to visit next. It points into the caller's value, which must
// stay unchanged during the walk.
struct Frame {
  const json* container;
  json::const_iterator next;
};

}  // namespace

std::optional<std::string> message_text_refusal(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return too_large();
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Brackets inside strings never get here, so "[[[" as a string adds no depth.
      if (++depth > kMaxMessageDepth) return too_deep();
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket at depth 0 is ignored; the unsigned count would otherwise wrap
      // around.
      --depth;
    }
  }
  return std::nullopt;
}

std::optional<std::string> message_value_refusal(const json& value) {
  if (!value.is_structured()) {
    return scalar_bytes(value) > kMaxMessageBytes ? std::optional(too_large()) : std::nullopt;
  }
  std::size_t bytes = 2;
  std::vector<Frame> stack{{&value, value.cbegin()}};
  while (!stack.empty()) {
    if (bytes > kMaxMessageBytes) return too_large();
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      stack.pop_back();
      continue;
    }
    const bool in_object = top.container->is_object();
    // The key's two quotes and its colon make the 3.
    if (in_object) bytes += top.next.key().size() + 3;
    const json& child = *top.next;
    ++top.next;
    // Counted for the last child too, so a filled container comes out one byte high: [1,2] counts
    // as 2 + 2 + 2 = 6 for a text of 5.
    bytes += 1;  // the separator
    if (child.is_structured()) {
      // The stack holds the containers now open, so with 256 of them even an empty child is
      // refused.
      if (stack.size() + 1 > kMaxMessageDepth) return too_deep();
      bytes += 2;
      stack.push_back({&child, child.cbegin()});  // `top` is not used after this
    } else {
      bytes += scalar_bytes(child);
    }
  }
  if (bytes > kMaxMessageBytes) return too_large();
  return std::nullopt;
}

std::string json_head(const json& value, std::size_t max_bytes) {
  // One byte past the limit tells that the text was cut.
  const std::size_t budget = max_bytes + 1;
  std::string out;
  auto put_scalar = [&](const json& v) {
    if (v.is_string()) {
      out += quoted_head(v.get_ref<const std::string&>(), budget);
    } else {
      out += v.dump(-1, ' ', false, json::error_handler_t::replace);
    }
  };
  std::vector<Frame> stack;
  if (value.is_structured()) {
    out += value.is_object() ? '{' : '[';
    stack.push_back({&value, value.cbegin()});
  } else {
    put_scalar(value);
  }
  while (!stack.empty() && out.size() < budget) {
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) out += ',';
    if (top.container->is_object()) {
      out += quoted_head(top.next.key(), budget);
      out += ':';
    }
    const json& child = *top.next;
    // Advanced before the push, which may move the frames and leave `top` dangling; the parent
    // then resumes after this child.
    ++top.next;
    if (child.is_structured()) {
      out += child.is_object() ? '{' : '[';
      stack.push_back({&child, child.cbegin()});  // `top` is not used after this
    } else {
      put_scalar(child);
    }
  }
  // With max_bytes 5, [1,2,3] stops at the 6 bytes "[1,2,3" and returns "[1,2,…". The mark comes
  // on top of max_bytes.
  if (out.size() <= max_bytes) return out;
  return utf8_head(out, max_bytes) + "…";
}

}  // namespace tessavolta
