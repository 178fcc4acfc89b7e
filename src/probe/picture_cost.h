#pragma once
// What decoding a still picture costs in memory, and the one budget that
// every tool run decoding pictures reserves its cost from before it starts:
// the thumbnails' runs, the preview's stills and the export's picture
// preparation, whichever command started them. Runs are scheduled by the
// pixels they decode, not by their count: twelve scans of 16000 × 16000 in
// one run would hold about 9 GB. A picture whose decode alone is larger
// than the budget runs alone; one that cannot be decoded within it at all
// is refused at import.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/cost_gate.h"

namespace tessavolta {

// The memory the tools decoding pictures hold together: the export's memory
// budget, so that pictures never take more than an export may.
inline constexpr std::uint64_t kPictureDecodeBudgetBytes = std::uint64_t{2816} << 20;  // 2.75 GiB

// What a tool run holds beside the pictures it decodes: its libraries and
// buffers.
inline constexpr std::uint64_t kPictureRunBaseBytes = std::uint64_t{64} << 20;

// The gate of that budget, one for the whole process.
CostGate& picture_decode_gate();

// A picture as its header states it.
struct StoredPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // What one pixel takes at the peak of a run: the decoder's picture and the
  // converted copy beside it (RGBA to lay it over black, 4:4:4 before it is
  // scaled).
  std::uint32_t bytes_per_pixel = 0;
  // A JPEG: its decoder gives the picture at 1/2, 1/4 or 1/8 of its size
  // directly, at a fraction of the memory and time.
  bool reducible = false;
  // Some pixel may be see-through (a PNG's alpha or transparency chunk): the
  // picture is laid over black before anything else.
  bool alpha = false;

  bool operator==(const StoredPicture&) const = default;
};

// From a file's first bytes (a JPEG's frame header, a PNG's header chunk);
// nothing when they state no size.
std::optional<StoredPicture> stored_picture_from_head(std::string_view head);

// The same from a file on disk; nothing when it is not a regular file or its
// header states no size.
std::optional<StoredPicture> read_stored_picture(const std::string& path);

// Whether the file's picture may hold see-through pixels, as its header
// says: false for a JPEG and for a PNG without alpha or transparency chunk;
// nothing when the header says neither (another kind of picture, or no
// readable file).
std::optional<bool> picture_file_alpha(const std::string& path);

// The reductions a JPEG decoder offers: 1/2^k for k up to this.
inline constexpr int kLargestPictureReduction = 3;

// A side of `side` pixels decoded at 1/2^k. ffmpeg's JPEG decoder rounds
// either way (at 1/8 a side of 4001 gives 500, one of 4004 gives 501), never
// below this.
std::uint32_t reduced_side(std::uint32_t side, int reduction);

// The largest reduction 0..3 whose picture still has at least
// `need_width` × `need_height` of the stored pixels; 0 when a side is 0.
int picture_reduction(std::uint32_t width, std::uint32_t height, std::uint32_t need_width, std::uint32_t need_height);

// Whether ffmpeg's image reader decodes the file with the JPEG decoder, and
// so can reduce it: it picks the decoder by the name's extension.
bool named_for_reduced_decode(std::string_view path);

// The bytes a run holds for the picture decoded at 1/2^reduction (at full
// size when it has no reduced decode).
std::uint64_t decode_cost_bytes(const StoredPicture& picture, int reduction);

// The same for a file on disk, from its header; a picture whose header
// states no size (WebP, TIFF, GIF, a damaged file) is taken to decode to
// about ten times its file.
std::uint64_t picture_file_cost_bytes(const std::string& path, int reduction);

// Cuts pictures, in order, into tool runs of at most `max_per_run` each,
// whose costs together with the run's own (kPictureRunBaseBytes) stay within
// `budget`; a picture too large to share a run goes alone. The length of
// each run, in order.
std::vector<std::size_t> picture_runs(const std::vector<std::uint64_t>& costs, std::uint64_t budget,
                                      std::size_t max_per_run);

// What a run of pictures of these costs reserves.
std::uint64_t picture_run_cost(const std::vector<std::uint64_t>& costs);

// The answer at import to a picture that cannot be decoded within the
// budget even alone and at its full size (the export may need every pixel);
// nothing for the others.
std::optional<std::string> oversized_picture_refusal(const StoredPicture& picture);

}  // namespace tessavolta
