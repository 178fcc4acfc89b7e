/*
 * Chooses the program file for a media tool and shapes the path arguments given to it. The helpers
 * report trouble as an empty or false result, which moves resolve_media_binary on to its next
 * choice instead of stopping it.
 */
#include "media/media_binary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "process/utf8.h"

namespace tessavolta {
namespace {

// Length of the white-space character at the start of `s` (ASCII and the
// Unicode spaces a pasted path may carry), or 0.
std::size_t white_space_prefix(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  static constexpr std::string_view kWide[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view w : kWide) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

// Empty text counts as blank, so a variable set to nothing is passed over like an unset one. A
// space followed by a no-break space loses 1 byte, then 2, and is blank.
bool is_blank(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = white_space_prefix(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::optional<std::string> executable_directory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long path silently, so a completely filled buffer of 4096 bytes is refused as
  // possibly incomplete.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
  std::string exe(buf, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // "/opt/app/bin" gives "/opt/app", while "/app" has its slash at 0 and keeps it, giving "/".
  return exe.substr(0, slash == 0 ? 1 : slash);
}

bool metadata_readable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string resolve_media_binary(std::string_view tool, const char* env_var) {
  if (const char* value = std::getenv(env_var)) {
    const std::string_view text(value);
    if (is_valid_utf8(text) && !is_blank(text)) return std::string(text);
  }
  if (auto dir = executable_directory()) {
    const std::string base = *dir == "/" ? *dir : *dir + "/";
    std::string suffixed = base;
    suffixed.append(tool).append("-").append(kBuildTargetTriple);
    if (metadata_readable(suffixed)) return suffixed;
    std::string plain = base;
    plain.append(tool);
    if (metadata_readable(plain)) return plain;
  }
  return std::string(tool);
}

std::string media_path_argument(const std::string& path) {
  // "clip.mp4" becomes "file:clip.mp4"; command_input_paths takes the same prefix off again, so
  // both must agree on it.
  if (path.starts_with('/')) return path;
  return "file:" + path;
}

}  // namespace tessavolta
