#pragma once

#include <string>
#include <string_view>

namespace tessavolta {

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// Length of the longest valid UTF-8 prefix: the offset of the first invalid
// sequence, or the whole size when there is none.
std::size_t valid_utf8_prefix_length(std::string_view bytes);

// Text made from bytes outside our control (a tool's error output, a file
// name): each invalid sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// At most the first `max_bytes` bytes of valid UTF-8 text, cut so that no
// character is split.
std::string utf8_head(std::string_view text, std::size_t max_bytes);

// At most the last `max_bytes` bytes of valid UTF-8 text, cut so that no
// character is split.
std::string utf8_tail(std::string_view text, std::size_t max_bytes);

}  // namespace tessavolta
