#pragma once
// The web assets built into the executable, each Brotli-compressed under its
// path ("/index.html", "/assets/…"), sorted by path.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessavolta::platform {

struct EmbeddedAsset {
  std::string_view path;
  std::string_view mime;
  const unsigned char* data;
  std::size_t compressed_size;
  std::size_t size;
};

// The table the build generated from the front-end's output.
std::span<const EmbeddedAsset> embedded_assets();

// The table path a request URL path names: the query and fragment dropped,
// escapes decoded, "/" standing for "/index.html". Nothing for a path that is
// malformed or holds "." or ".." segments.
std::optional<std::string> asset_path_for_request(std::string_view url_path);

// Looks a request path up in a sorted table.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view url_path);

// The asset's bytes; throws std::runtime_error when they do not decompress.
std::string decompress_asset(const EmbeddedAsset& asset);

}  // namespace tessavolta::platform
