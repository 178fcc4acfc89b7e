/*
 * Turns a picture's header into a memory estimate, and estimates into tool runs that fit a budget.
 * The first bytes of a file become a StoredPicture, decode_cost_bytes multiplies its reduced
 * pixels by its bytes per pixel, and picture_runs and picture_run_cost add such costs to a fixed
 * base. Sums and products stop at the 64-bit maximum, so a huge value stays too large for the
 * budget instead of wrapping to a small one. The gate is the one object shared between calls.
 */
#include "probe/picture_cost.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "probe/jpeg_header.h"
#include "probe/picture_probe.h"
#include "probe/png_header.h"

namespace tessavolta {
namespace {

// A JPEG decodes to at most three full planes (4:4:4; a CMYK picture to
// four bytes), and is turned into 4:4:4 or RGB beside that.
constexpr std::uint32_t kJpegBytesPerPixel = 6;
// An opaque PNG's copy beside its picture: 4:4:4 before it is scaled.
constexpr std::uint32_t kPngCopyBytesPerPixel = 4;
// One that may be see-through is laid over black first: an RGBA copy, and
// two more frames of it while its colour is multiplied by its alpha (a
// 16000 × 16000 RGB picture took 3.8 GB so, 1.6 GB without).
constexpr std::uint32_t kPngOverBlackBytesPerPixel = 12;
constexpr std::uint64_t kUnknownDecodeBytesPerFileByte = 10;

// Samples deeper than 8 bits take two bytes, shallower ones a whole byte. An 8-bit RGB picture
// gives 3, which stored_picture_from_head raises to 7 when it is opaque and to 15 when it may be
// see-through.
std::uint32_t png_decoded_bytes_per_pixel(const PngHeader& header) {
  std::uint32_t channels = 4;
  switch (header.colour_type) {
    case 0:
    case 3:  // palette indices
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 2:
      channels = 3;
      break;
    default:
      break;
  }
  return channels * (header.bit_depth > 8 ? 2 : 1);
}

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  // Tested by division before multiplying, because the wrapped product would no longer show the
  // overflow.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

CostGate& picture_decode_gate() {
  // Built on the first call, once even when several threads arrive together; each caller gets the
  // same gate.
  static CostGate gate(kPictureDecodeBudgetBytes);
  return gate;
}

std::optional<StoredPicture> stored_picture_from_head(std::string_view head) {
  if (auto jpeg = read_jpeg_header(head)) {
    // A side of 0 counts as no stated size, so picture_file_cost_bytes falls back to the file's
    // length instead of a cost of a few bytes.
    if (jpeg->width == 0 || jpeg->height == 0) return std::nullopt;
    return StoredPicture{jpeg->width, jpeg->height, kJpegBytesPerPixel, true, false};
  }
  if (auto png = read_png_header(head)) {
    if (png->width == 0 || png->height == 0) return std::nullopt;
    const bool alpha = png->may_hold_alpha();
    return StoredPicture{
        png->width, png->height,
        png_decoded_bytes_per_pixel(*png) + (alpha ? kPngOverBlackBytesPerPixel : kPngCopyBytesPerPixel), false, alpha};
  }
  return std::nullopt;
}

std::optional<StoredPicture> read_stored_picture(const std::string& path) {
  const auto edges = read_file_edges(path, kPictureHeadBytes, 0);
  if (!edges) return std::nullopt;
  return stored_picture_from_head(edges->head);
}

std::optional<bool> picture_file_alpha(const std::string& path) {
  const auto edges = read_file_edges(path, kPictureHeadBytes, 0);
  if (!edges) return std::nullopt;
  if (read_jpeg_header(edges->head)) return false;
  if (auto png = read_png_header(edges->head)) {
    // A transparency chunk stands before the image data: a header that
    // ends before the data cannot tell.
    if (!png->reached_data && !png->may_hold_alpha()) return std::nullopt;
    // True is an answer even before the data is reached; only false depends on having seen the
    // chunks ahead of it.
    return png->may_hold_alpha();
  }
  return std::nullopt;
}

std::uint32_t reduced_side(std::uint32_t side, int reduction) {
  // The clamp keeps the shift within 0..3, as a negative shift is undefined. A side below 8 can
  // become 0 here, which decode_cost_bytes raises to 1.
  return side >> std::clamp(reduction, 0, kLargestPictureReduction);
}

int picture_reduction(std::uint32_t width, std::uint32_t height, std::uint32_t need_width, std::uint32_t need_height) {
  if (width == 0 || height == 0) return 0;
  int reduction = 0;
  // For 4000 × 3000 with 900 × 600 needed, 2000 × 1500 and 1000 × 750 pass and 500 × 375 does not,
  // so the answer is 2. A need larger than the stored picture gives 0.
  while (reduction < kLargestPictureReduction && reduced_side(width, reduction + 1) >= need_width &&
         reduced_side(height, reduction + 1) >= need_height) {
    ++reduction;
  }
  return reduction;
}

bool named_for_reduced_decode(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "jpg" || ext == "jpeg";
}

std::uint64_t decode_cost_bytes(const StoredPicture& picture, int reduction) {
  const int k = picture.reducible ? reduction : 0;
  // One side is widened to 64 bits first, so two 32-bit sides cannot overflow. A 4000 × 3000 JPEG
  // at reduction 2 costs 1000 × 750 × 6 = 4,500,000 bytes, against 72,000,000 at full size.
  const std::uint64_t pixels = std::uint64_t{std::max<std::uint32_t>(1, reduced_side(picture.width, k))} *
                               std::max<std::uint32_t>(1, reduced_side(picture.height, k));
  return saturating_product(pixels, picture.bytes_per_pixel);
}

std::uint64_t picture_file_cost_bytes(const std::string& path, int reduction) {
  if (const auto picture = read_stored_picture(path)) return decode_cost_bytes(*picture, reduction);
  struct stat st;
  // A path that cannot be looked up or is not a regular file costs 0.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return saturating_product(static_cast<std::uint64_t>(st.st_size), kUnknownDecodeBytesPerFileByte);
}

std::uint64_t picture_run_cost(const std::vector<std::uint64_t>& costs) {
  std::uint64_t total = kPictureRunBaseBytes;
  for (const std::uint64_t cost : costs) total = saturating_sum(total, cost);
  return total;
}

std::vector<std::size_t> picture_runs(const std::vector<std::uint64_t>& costs, std::uint64_t budget,
                                      std::size_t max_per_run) {
  std::vector<std::size_t> runs;
  // A limit of 0 counts as 1; left at 0 it would never equal a run's length and so would limit
  // nothing.
  const std::size_t most = std::max<std::size_t>(1, max_per_run);
  std::size_t length = 0;
  std::uint64_t held = kPictureRunBaseBytes;
  for (const std::uint64_t cost : costs) {
    // A run is closed before the picture that would break a limit. With a budget of 1000 MiB and
    // costs of 500, 400 and 100, the base of 64 brings the first two to 964 and the third would
    // make 1064: runs of 2 and 1. Asking for `length > 0` lets an oversized picture start its own
    // run and keeps empty runs out of the list.
    if (length > 0 && (length == most || saturating_sum(held, cost) > budget)) {
      runs.push_back(length);
      length = 0;
      held = kPictureRunBaseBytes;
    }
    ++length;
    held = saturating_sum(held, cost);
  }
  if (length > 0) runs.push_back(length);
  return runs;
}

std::optional<std::string> oversized_picture_refusal(const StoredPicture& picture) {
  const std::uint64_t cost = decode_cost_bytes(picture, 0);
  // The run's base comes off the budget first, leaving 2752 MiB. A 22000 × 22000 JPEG needs
  // 2,904,000,000 bytes against 2,885,681,152 and is refused as 484 megapixels.
  if (cost <= kPictureDecodeBudgetBytes - kPictureRunBaseBytes) return std::nullopt;
  const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
  const std::uint64_t megapixels = (pixels + 500000) / 1000000;
  return "This picture is " + std::to_string(picture.width) + " \u00D7 " + std::to_string(picture.height) +
         " pixels (" + std::to_string(megapixels) + " megapixels): larger than the app can open.";
}

}  // namespace tessavolta
