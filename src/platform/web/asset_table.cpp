/*
 * Turns a request's URL path into a table key, and a table entry back into its original bytes.
 * find_asset normalises the path through asset_path_for_request before its binary search, and
 * decompress_asset unpacks an entry into a new string.
 */
#include "platform/web/asset_table.h"

#include <algorithm>
#include <stdexcept>

#include <brotli/decode.h>

#include "platform/access/asset_scope.h"

namespace tessavolta::platform {

std::optional<std::string> asset_path_for_request(std::string_view url_path) {
  if (auto cut = url_path.find_first_of("?#"); cut != std::string_view::npos) {
    url_path = url_path.substr(0, cut);
  }
  // Decoding comes after the query is cut, so "/a%3Fb" keeps its question mark, and before the
  // segments are checked, so "/%2e%2e/x" is refused like "/../x".
  auto decoded = percent_decode(url_path);
  if (!decoded) return std::nullopt;
  std::string path = decoded->empty() || decoded->front() != '/' ? "/" + *decoded : *decoded;
  if (path == "/") return "/index.html";
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    // An empty segment passes only at the end: "/a/" is accepted, "/a//b" is not.
    if (segment == "." || segment == ".." || (segment.empty() && end != path.size())) return std::nullopt;
    start = end + 1;
  }
  return path;
}

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view url_path) {
  auto path = asset_path_for_request(url_path);
  if (!path) return nullptr;
  auto it = std::lower_bound(table.begin(), table.end(), *path,
                             [](const EmbeddedAsset& a, const std::string& p) { return a.path < p; });
  if (it == table.end() || it->path != *path) return nullptr;
  return &*it;
}

std::string decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the buffer's capacity and comes out as the bytes written, so a short result is
  // caught below as well.
  std::size_t decoded_size = out.size();
  auto result =
      BrotliDecoderDecompress(asset.compressed_size, asset.data, &decoded_size, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) {
    throw std::runtime_error("embedded asset " + std::string(asset.path) + " does not decompress");
  }
  return out;
}

}  // namespace tessavolta::platform
