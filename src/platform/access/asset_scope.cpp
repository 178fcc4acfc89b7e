/*
 * Turns configured patterns into allow and deny entries and decides whether a file on disk falls
 * under them. expand_scope_patterns makes the entries and the AssetScope constructor resolves
 * them; resolve_decoded then passes a request through resolve_requested_path and contains.
 * Matching compares path components without touching the disk, so both sides must be resolved
 * beforehand.
 */
#include "platform/access/asset_scope.h"

#include <system_error>

namespace tessavolta::platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecursiveSuffix = "/**/*";

std::optional<fs::path> folder_for(std::string_view name, const ScopeFolders& f) {
  if (name == "HOME") return f.home;
  if (name == "DOCUMENT") return f.document;
  if (name == "DOWNLOAD") return f.download;
  if (name == "PICTURES") return f.pictures;
  if (name == "MUSIC") return f.music;
  if (name == "VIDEO") return f.video;
  if (name == "TEMP") return f.temp;
  return std::nullopt;
}

// Whether `inner` is `outer` itself or lies below it, compared by components.
bool is_within(const fs::path& inner, const fs::path& outer, bool allow_equal) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return allow_equal || i != inner.end();
}

// A recursive entry matches what lies below its folder but not the folder itself: with /media,
// /media/a.png matches and /media does not.
bool matches(const ScopeEntry& entry, const fs::path& resolved) {
  return entry.recursive ? is_within(resolved, entry.path, false) : resolved == entry.path;
}

ScopeEntry resolved_entry(ScopeEntry entry) {
  std::error_code ec;
  fs::path real = fs::canonical(entry.path, ec);
  // A path that cannot be resolved, such as a folder that does not exist, stays as a rule in
  // normalized form, with its links not followed.
  entry.path = ec ? entry.path.lexically_normal() : real;
  return entry;
}

bool has_dot_segments(const fs::path& p) {
  for (const auto& part : p) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<ScopeEntry> expand_scope_patterns(const std::vector<std::string>& patterns, const ScopeFolders& folders) {
  std::vector<ScopeEntry> out;
  for (std::string_view pattern : patterns) {
    bool recursive = false;
    if (pattern.size() >= kRecursiveSuffix.size() && pattern.ends_with(kRecursiveSuffix)) {
      recursive = true;
      pattern.remove_suffix(kRecursiveSuffix.size());
    }
    if (pattern.starts_with('$')) {
      std::string_view name = pattern.substr(1);
      std::string_view rest;
      if (auto slash = name.find('/'); slash != std::string_view::npos) {
        rest = name.substr(slash + 1);
        name = name.substr(0, slash);
      }
      auto base = folder_for(name, folders);
      if (!base || base->empty()) continue;
      // Appending an empty rest would put a trailing separator, and so an extra empty component,
      // on the base.
      out.push_back({rest.empty() ? *base : *base / rest, recursive});
    } else if (!pattern.empty()) {
      out.push_back({fs::path(pattern), recursive});
    }
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    // Both digits must be there: "%4" fails here, while "%41" gives 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]);
    int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char decoded = static_cast<char>(hi * 16 + lo);
    if (decoded == '\0') return std::nullopt;
    out.push_back(decoded);
    // Stepping over the digits keeps this to a single pass: "%2541" becomes "%41", not "A".
    i += 2;
  }
  return out;
}

AssetScope::AssetScope(std::vector<ScopeEntry> allow, std::vector<ScopeEntry> deny) {
  for (auto& e : allow) {
    ScopeEntry entry = resolved_entry(std::move(e));
    // A home of "/" exists for some system users; "$HOME/**/*" must not
    // then open the whole disk.
    if (entry.recursive && entry.path == entry.path.root_path()) continue;
    allow_.push_back(std::move(entry));
  }
  // Unlike the allow list, a recursive entry at the root is kept here, and it refuses every path.
  for (auto& e : deny) deny_.push_back(resolved_entry(std::move(e)));
}

bool AssetScope::contains(const fs::path& resolved) const {
  // Compared by components alone, "/media/../etc" would count as lying below /media.
  if (!resolved.is_absolute() || has_dot_segments(resolved)) return false;
  for (const auto& d : deny_) {
    // Deny is checked first, so it wins over allow. A denied tree also covers its own folder,
    // which matches leaves out.
    if (matches(d, resolved) || (d.recursive && resolved == d.path)) return false;
  }
  for (const auto& a : allow_) {
    if (matches(a, resolved)) return true;
  }
  return false;
}

std::optional<fs::path> resolve_requested_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code ec;
  fs::path real = fs::canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  return real;
}

std::optional<fs::path> AssetScope::resolve_decoded(std::string_view path) const {
  auto real = resolve_requested_path(path);
  if (!real || !contains(*real)) return std::nullopt;
  return real;
}

}  // namespace tessavolta::platform
