/*
 * Turns version text into numbers plus an optional prerelease text, and orders two such results.
 * Parsing trims blanks and one leading "v", cuts at the first dash, then reads up to three
 * dot-separated numbers. Comparing goes through the numbers first and looks at the prerelease when
 * they are equal.
 */
#include "platform/plugins/version_compare.h"

#include <charconv>
#include <vector>

namespace tessavolta::platform {
namespace {

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  text = trim(text);
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  ReleaseVersion version;
  std::string_view core = text;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    std::string_view rest = text.substr(dash + 1);
    // Kept up to the next dash: "1.2.0-beta-3" gives "beta".
    version.prerelease = std::string(rest.substr(0, rest.find('-')));
  }
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dot = core.find('.', start);
    parts.push_back(core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Must come before the loop, which has just three fields to write to. Fewer parts leave zeros,
  // so "1.2" reads as 1.2.0.
  if (parts.size() > 3) return std::nullopt;
  unsigned long long* fields[] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), *fields[i]);
    // Refuses empty parts, signs, overflow and trailing text, as in "1..2", "1.+2" or "1.2b".
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  }
  return version;
}

std::strong_ordering compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (auto c = a.major <=> b.major; std::is_neq(c)) return c;
  if (auto c = a.minor <=> b.minor; std::is_neq(c)) return c;
  if (auto c = a.patch <=> b.patch; std::is_neq(c)) return c;
  if (!a.prerelease && !b.prerelease) return std::strong_ordering::equal;
  if (!a.prerelease) return std::strong_ordering::greater;
  if (!b.prerelease) return std::strong_ordering::less;
  // Compared as text: "alpha" before "beta", and "rc.10" before "rc.9".
  return *a.prerelease <=> *b.prerelease;
}

}  // namespace tessavolta::platform
