#pragma once
// A still that may be partly transparent is laid over black, the canvas
// colour the preview shows through it. The encoders drop the alpha plane,
// and with it would show whatever colour the transparent pixels keep.

#include <optional>
#include <string>
#include <string_view>

namespace tessavolta {

// Whether a picture's kind of file can carry an alpha plane (PNG, WebP,
// GIF, TIFF), judged by its name: JPEGs, most photos, never can, and pay
// nothing for the rule.
bool still_may_hold_alpha(std::string_view path);

// The filters that lay such a still over black (colour times alpha, a
// premultiply in place); nothing for other stills, nor for a PNG whose
// header says it is opaque (the file is read for it).
std::optional<std::string> still_over_black_filters(std::string_view path);

}  // namespace tessavolta
