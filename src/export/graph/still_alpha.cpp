#include "export/graph/still_alpha.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "probe/picture_cost.h"

namespace tessavolta {

bool still_may_hold_alpha(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 6> kAlphaKinds = {"png", "apng", "webp", "gif", "tif", "tiff"};
  return std::find(kAlphaKinds.begin(), kAlphaKinds.end(), ext) != kAlphaKinds.end();
}

std::optional<std::string> still_over_black_filters(std::string_view path) {
  if (!still_may_hold_alpha(path)) return std::nullopt;
  // A PNG whose header says no pixel is see-through is opaque as a JPEG:
  // laying it over black would only cost three more copies of a picture
  // that may have hundreds of megapixels.
  if (picture_file_alpha(std::string(path)) == false) return std::nullopt;
  // An opaque pixel (alpha 255) keeps its colour exactly.
  return std::string("format=rgba,premultiply=inplace=1");
}

}  // namespace tessavolta
