#include "export/paths/stale_leftovers.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>

#include "export/paths/job_folder.h"

namespace tessavolta {
namespace {

constexpr std::string_view kPartialPrefix = "slideshow-export-partial-";

// The clock that stamps the names and the boot time in /proc/stat are
// read at whole seconds at worst: a process counts as started after a
// leftover was made only when it started this much later.
constexpr std::uint64_t kClockSlackNs = 2'000'000'000;

template <typename T>
std::optional<T> whole_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// When the process started, in nanoseconds since 1970; nothing when that
// cannot be read.
std::optional<std::uint64_t> process_start_ns(long pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat_file, line)) return std::nullopt;
  // The command name in parentheses may hold spaces; fields count from the
  // closing parenthesis, which is field 2. The start time is field 22.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return std::nullopt;
  }
  const auto ticks = whole_decimal<std::uint64_t>(field);
  if (!ticks) return std::nullopt;

  std::ifstream proc_stat("/proc/stat");
  std::optional<std::uint64_t> boot_s;
  for (std::string l; std::getline(proc_stat, l);) {
    if (l.rfind("btime ", 0) == 0) boot_s = whole_decimal<std::uint64_t>(l.substr(6));
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (!boot_s || hz <= 0) return std::nullopt;
  return *boot_s * 1'000'000'000ull + *ticks * (1'000'000'000ull / static_cast<std::uint64_t>(hz));
}

// What the name of a leftover holds: its owner and the random token.
struct StampedName {
  LeftoverOwner owner;
  std::string_view token;
};

// "{prefix}{pid}-{token}-{nanos}"; nothing for any other name.
std::optional<StampedName> stamped_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const auto first = name.find('-');
  const auto last = name.rfind('-');
  if (first == std::string_view::npos || last == first) return std::nullopt;
  const auto pid = whole_decimal<long>(name.substr(0, first));
  const auto nanos = whole_decimal<std::uint64_t>(name.substr(last + 1));
  if (!pid || *pid <= 0 || !nanos) return std::nullopt;
  return StampedName{LeftoverOwner{*pid, *nanos}, name.substr(first + 1, last - first - 1)};
}

std::optional<StampedName> job_folder_name(std::string_view name) {
  for (const std::string_view prefix : kJobFolderPrefixes) {
    if (auto stamped = stamped_name(name, prefix)) return stamped;
  }
  return std::nullopt;
}

std::optional<StampedName> partial_marker_stamp(std::string_view name) {
  auto stamped = stamped_name(name, kPartialPrefix);
  if (!stamped || stamped->token.empty()) return std::nullopt;
  return stamped;
}

using ReadStampedName = std::optional<StampedName> (*)(std::string_view name);
using TakeStaleEntry = std::function<void(const std::filesystem::path& path, std::string_view token)>;

// Hands `take` every entry of `temp_dir` whose name `read_name` knows, of
// the file type `type` (S_IFDIR, S_IFLNK: as the entry itself is, never
// what it links to), owned by this user, whose owning process is gone.
void for_each_stale_entry(const std::filesystem::path& temp_dir, ReadStampedName read_name, mode_t type,
                          const TakeStaleEntry& take) {
  std::error_code ec;
  std::filesystem::directory_iterator it(temp_dir, ec);
  if (ec) return;
  const uid_t me = ::geteuid();
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path path = it->path();
    const std::string name = path.filename().string();
    const auto stamped = read_name(name);
    if (!stamped) continue;
    struct stat meta;
    if (::lstat(path.c_str(), &meta) != 0 || (meta.st_mode & S_IFMT) != type || meta.st_uid != me) continue;
    if (leftover_owner_alive(stamped->owner)) continue;
    take(path, stamped->token);
  }
}

std::filesystem::path temp_base() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return base;
}

}  // namespace

std::optional<LeftoverOwner> job_folder_owner(std::string_view name) {
  if (auto stamped = job_folder_name(name)) return stamped->owner;
  return std::nullopt;
}

std::string partial_marker_name(long pid, std::string_view token, std::uint64_t nanos) {
  return std::string(kPartialPrefix) + std::to_string(pid) + "-" + std::string(token) + "-" + std::to_string(nanos);
}

std::optional<LeftoverOwner> partial_marker_owner(std::string_view name) {
  if (auto stamped = stamped_name(name, kPartialPrefix)) return stamped->owner;
  return std::nullopt;
}

std::string partial_file_name(std::string_view output_name, std::string_view token) {
  return "." + std::string(output_name) + "." + std::string(token) + ".partial";
}

bool leftover_owner_alive(const LeftoverOwner& owner) {
  if (owner.pid > static_cast<long>(std::numeric_limits<pid_t>::max())) return false;
  if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH) return false;
  const auto started = process_start_ns(owner.pid);
  // A process that cannot be looked at is taken to be the owner: a leftover
  // is only ever removed when its owner is known to be gone.
  if (!started) return true;
  return *started <= owner.created_ns + kClockSlackNs;
}

std::vector<std::filesystem::path> remove_stale_job_folders(const std::filesystem::path& temp_dir) {
  std::vector<std::filesystem::path> removed;
  for_each_stale_entry(temp_dir, job_folder_name, S_IFDIR, [&](const std::filesystem::path& folder, std::string_view) {
    std::error_code remove_error;
    std::filesystem::remove_all(folder, remove_error);
    if (!remove_error) removed.push_back(folder);
  });
  return removed;
}

std::vector<std::filesystem::path> remove_stale_partial_outputs(const std::filesystem::path& temp_dir) {
  std::vector<std::filesystem::path> removed;
  const uid_t me = ::geteuid();
  for_each_stale_entry(
      temp_dir, partial_marker_stamp, S_IFLNK, [&](const std::filesystem::path& marker, std::string_view token) {
        std::error_code link_error;
        const std::filesystem::path partial = std::filesystem::read_symlink(marker, link_error);
        // Only a file that this user's export made is removed: the marker's
        // token is in its hidden name, and it is a plain file.
        const std::string partial_name = partial.filename().string();
        const std::string suffix = "." + std::string(token) + ".partial";
        struct stat target;
        if (!link_error && partial.is_absolute() && partial_name.starts_with(".") && partial_name.ends_with(suffix) &&
            ::lstat(partial.c_str(), &target) == 0 && S_ISREG(target.st_mode) && target.st_uid == me) {
          std::error_code remove_error;
          if (std::filesystem::remove(partial, remove_error) && !remove_error) removed.push_back(partial);
        }
        std::error_code marker_error;
        std::filesystem::remove(marker, marker_error);
      });
  return removed;
}

std::vector<std::filesystem::path> remove_stale_export_leftovers() {
  const std::filesystem::path base = temp_base();
  std::vector<std::filesystem::path> removed = remove_stale_job_folders(base);
  for (auto& partial : remove_stale_partial_outputs(base)) removed.push_back(std::move(partial));
  return removed;
}

}  // namespace tessavolta
