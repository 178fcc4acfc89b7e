#include "platform/access/command_paths.h"

#include "process/utf8.h"

namespace tessavolta::platform {
namespace {

// A path as a message may show it: valid text, and not the whole of a path
// of megabytes.
std::string shown(const std::string& path) {
  constexpr std::size_t kMax = 240;
  std::string text = lossy_utf8(path);
  return text.size() > kMax ? utf8_head(text, kMax) + "…" : text;
}

// Said of every media path the page may not read, in the words the import
// notices use: the way to make such a file readable is to pick it.
constexpr std::string_view kOutsideReadableFolders =
    "it is outside the folders the app may read: choose it with Add files";

std::optional<std::string> refusal(const AssetScope& scope, const FileGrants& grants, const std::string& path,
                                   PathUse use) {
  const char* verb = use == PathUse::Read ? "read" : "write";
  // The kernel would stop at the NUL and use the name before it.
  if (path.find('\0') != std::string::npos) {
    return std::string("Not allowed to ") + verb + " a path that holds a NUL character";
  }
  auto resolved = resolve_path(path, LeafLinks::Follow);
  if (!resolved) return std::string("Not allowed to ") + verb + " \"" + shown(path) + "\": the path is not absolute";
  if (use == PathUse::Read) {
    // What the user picked in an open dialog may be read wherever it lies
    // (a disk mounted somewhere unusual, say).
    if (scope.contains(*resolved) || grants.allows(*resolved, GrantUse::Read)) return std::nullopt;
    return "Not allowed to read " + shown(path) + ": " + std::string(kOutsideReadableFolders);
  }
  if (grants.allows_output(*resolved)) return std::nullopt;
  return "Not allowed to write " + shown(path) + ": choose it in the export's save dialog first";
}

}  // namespace

PathCheck page_path_check(const AssetScope& scope, const FileGrants& grants) {
  return [&scope, &grants](const std::string& path, PathUse use) { return refusal(scope, grants, path, use); };
}

}  // namespace tessavolta::platform
