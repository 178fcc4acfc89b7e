#pragma once
// Small stills of photos for the clip lists. Decoding a 12-megapixel photo
// in the page to show it 320 pixels wide costs a full decode and ~48 MB per
// photo; ffmpeg's JPEG decoder can decode at 1/2, 1/4 or 1/8 of the size
// directly, so a batch of stills is made here instead, several photos per
// ffmpeg run (starting ffmpeg costs more than a reduced decode). ffmpeg
// turns a photo upright by its EXIF orientation, as the web view does.
//
// A still is kept in the preview folder under a name made of the photo's
// path, size, modification time and the long edge, so an unchanged photo is
// never decoded twice, and an edited one never shows its old picture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/preview_output.h"
#include "probe/cost_gate.h"
#include "probe/picture_cost.h"

namespace tessavolta {

struct PhotoThumbnailItem {
  std::string path;
  // The stored size when the caller knows it; it only picks the reduced
  // decode, the still's size comes from the picture itself. The picture's
  // own header, where it states one, is taken instead.
  std::optional<int> width;
  std::optional<int> height;
};

// Stills have a long edge between these; a request outside is clamped.
inline constexpr int kMinThumbnailEdgePx = 16;
inline constexpr int kMaxThumbnailEdgePx = 4096;
// Photos per ffmpeg run at most: enough to spread its start-up, few enough
// that the first of a batch does not wait long for the last. Big pictures
// make shorter runs.
inline constexpr std::size_t kPhotosPerThumbnailRun = 12;

// The largest reduction 0..3 (a decode at 1/2^k of the size) that still
// leaves at least `long_edge_px` pixels on the picture's long edge; 0 when
// the size is not known.
int lowres_factor(std::optional<int> width, std::optional<int> height, int long_edge_px);

// "slideshow-thumbnail-<path hash>-<bytes>-<mtime ns>-<edge>.jpg".
std::string photo_thumbnail_file_name(std::string_view path, std::uint64_t size_bytes, std::int64_t mtime_ns,
                                      int long_edge_px);

struct ThumbnailOutput {
  const PhotoThumbnailItem* item;
  std::string output;  // the file ffmpeg writes
};

// The ffmpeg arguments (after the program) of one run making every output:
// a reduced decode per input, upright, scaled so that the long edge is at
// most `long_edge_px` (never enlarged), one JPEG frame each.
std::vector<std::string> photo_thumbnail_arguments(const std::vector<ThumbnailOutput>& outputs, int long_edge_px);

// One result per item, in order: ok with the still's path, or the reason.
// Stills already made are answered without running ffmpeg; a run that fails
// is retried photo by photo, so one bad file fails only itself. Each run
// decodes pictures whose cost fits `gate`'s budget, and waits for room in
// it before it starts.
std::vector<PreviewFileResult> extract_photo_thumbnails(const std::vector<PhotoThumbnailItem>& items, int long_edge_px,
                                                        CostGate& gate = picture_decode_gate());

}  // namespace tessavolta
