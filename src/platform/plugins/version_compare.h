#pragma once
// Release versions: "major.minor.patch" with an optional "-prerelease" and an
// optional leading "v". A version with a prerelease comes before the same
// version without one.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tessavolta::platform {

struct ReleaseVersion {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::optional<std::string> prerelease;
};

// Nothing when the text is not a version (empty, more than three numbers, a
// number without digits).
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

std::strong_ordering compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace tessavolta::platform
