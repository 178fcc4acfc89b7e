/*
 * Fills a buffer from the kernel's random source and spells it as hex, two digits for each byte.
 */
#include "platform/access/random_token.h"

#include <stdexcept>
#include <vector>

#include <sys/random.h>

namespace tessavolta::platform {

std::string random_hex_token(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    // getrandom may return fewer bytes than asked for, so each call continues where the last one
    // stopped.
    ssize_t n = getrandom(buffer.data() + filled, bytes - filled, 0);
    if (n < 0) throw std::runtime_error("the system's random source failed");
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : buffer) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace tessavolta::platform
