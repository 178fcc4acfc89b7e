/*
 * Finds a file's Content-Type by taking the last extension of its base name, lowering its case and
 * scanning a fixed table. The result views static text, so it stays valid after `file_name` is
 * gone.
 */
#include "platform/web/mime.h"

#include <array>
#include <string>
#include <utility>

namespace tessavolta::platform {

std::string_view mime_type_for(std::string_view file_name) {
  // Keys are lower case without the dot, as the lookup compares them exactly. The array's size
  // must grow with each added entry, or the code does not compile.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"woff2", "font/woff2"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"mov", "video/quicktime"},
      {"webm", "video/webm"},
      {"mkv", "video/x-matroska"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"m4a", "audio/mp4"},
      {"aac", "audio/aac"},
      {"flac", "audio/flac"},
      {"ogg", "audio/ogg"},
      {"opus", "audio/ogg"},
  }};
  // Directories are cut first, so that a dot in "/my.dir/file" is not taken for an extension.
  auto slash = file_name.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  auto dot = base.find_last_of('.');
  // "README" and "name." have no extension to look up. Only the last one counts: "a.tar.png" is a
  // PNG.
  if (dot == std::string_view::npos || dot + 1 == base.size()) return "application/octet-stream";
  std::string ext(base.substr(dot + 1));
  // Folds ASCII letters only, independent of the locale: "JPG" becomes "jpg".
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace tessavolta::platform
