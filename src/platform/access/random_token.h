#pragma once
#include <cstddef>
#include <string>

namespace tessavolta::platform {

// `bytes` bytes from the system's secure random source, as lower-case hex.
std::string random_hex_token(std::size_t bytes);

}  // namespace tessavolta::platform
