#pragma once
// Bounds on what a command message may be. A message from the page is
// untrusted: one nested a hundred thousand levels deep would overflow the
// stack of any code that walks it recursively, and one of gigabytes would
// exhaust memory long before a handler saw it. Both the bridge (on the text,
// before it is parsed) and the dispatcher (on the value, before any handler
// reads it) refuse messages past these bounds.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessavolta {

// Arrays and objects inside one another; a command's arguments need a few.
inline constexpr std::size_t kMaxMessageDepth = 256;
// The JSON text of one message; a request for a large project is well below.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{16} * 1024 * 1024;

// Why a message's JSON text is refused ("nested deeper than 256 levels",
// "larger than 16 MiB"), or nothing. Scans the text once, without parsing it
// and without recursion; text that is not JSON at all is left to the parser.
std::optional<std::string> message_text_refusal(std::string_view text);

// The same bounds for a value already read, the size counted as the length of
// its compact JSON text. Walks without recursion and stops at the first bound
// crossed, so the cost is bounded too.
std::optional<std::string> message_value_refusal(const nlohmann::json& value);

// The compact JSON text of `value`, cut to at most `max_bytes` bytes and then
// marked with "…", for error messages that show what was received. Renders
// only what it keeps, without recursion, whatever the value's depth or size.
std::string json_head(const nlohmann::json& value, std::size_t max_bytes);

}  // namespace tessavolta
