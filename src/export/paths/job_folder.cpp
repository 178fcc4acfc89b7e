// The private folder of a long job.

#include "export/paths/job_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "process/utf8.h"

namespace tessavolta {

namespace {
// Room left for the token in a folder name: the longest prefix, a process
// id and a clock reading in nanoseconds take at most 26 + 20 + 20 + 2
// bytes, and file systems allow 255 bytes in one name.
constexpr std::size_t kMaxPathTokenBytes = 160;
constexpr std::size_t kMaxPrefixBytes = 26;
static_assert(kPieceFolderPrefix.size() <= kMaxPrefixBytes && kSegmentFolderPrefix.size() <= kMaxPrefixBytes);
}  // namespace

std::string sanitize_path_token(std::string_view text) {
  std::string token;
  token.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
      token += static_cast<char>(byte);
      ++i;
      continue;
    }
    token += '_';
    // One "_" per character: skip the continuation bytes of a multi-byte one.
    std::size_t len = 1;
    if (byte >= 0xC2 && byte <= 0xF4) {
      len = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
          len = k;
          break;
        }
      }
    }
    i += len;
  }
  return token;
}

std::string job_folder_name(std::string_view prefix, std::string_view output_path, long pid, std::uint64_t nanos) {
  std::string token = sanitize_path_token(output_path);
  // The end of the path (the file name) tells exports apart best; the
  // process id and the clock keep the name unique.
  if (token.size() > kMaxPathTokenBytes) token.erase(0, token.size() - kMaxPathTokenBytes);
  return std::string(prefix) + std::to_string(pid) + "-" + token + "-" + std::to_string(nanos);
}

std::optional<JobFolder> JobFolder::create(std::string_view prefix, std::string_view output_path, std::string* error) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos =
      since_epoch.count() < 0
          ? std::uint64_t{0}
          : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  const std::filesystem::path dir = base / job_folder_name(prefix, output_path, static_cast<long>(::getpid()), nanos);

  auto fail = [&](const std::string& reason) -> std::optional<JobFolder> {
    if (error) *error = "Failed to create segment temp directory " + lossy_utf8(dir.string()) + ": " + reason;
    return std::nullopt;
  };
  std::filesystem::create_directories(base, ec);
  if (ec) return fail(ec.message());
  // Made fresh and private: a folder of that name that already exists (left
  // by someone else in the shared temporary folder) is never reused.
  if (::mkdir(dir.c_str(), 0700) != 0) return fail(std::strerror(errno));
  return JobFolder(dir);
}

JobFolder::~JobFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tessavolta
