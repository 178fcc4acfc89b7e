#pragma once
// The probe of a still picture from its header alone. ffprobe learns a
// JPEG's size by decoding the whole picture (a 12-megapixel photo costs it
// about 0.16 s and 58 MB); the header states it in its first kilobytes. The
// record made here is the one ffprobe's report gives, key for key, for the
// pictures whose header leaves no doubt; every other file is left to
// ffprobe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "probe/types.h"

namespace tessavolta {

// The first and last bytes of a regular file.
struct FileEdges {
  std::string head;
  std::string tail;
  std::uint64_t size = 0;
};

// A header is read from the first bytes only, whatever the file's size.
inline constexpr std::size_t kPictureHeadBytes = std::size_t{256} * 1024;
inline constexpr std::size_t kPictureTailBytes = 16;

// Reads at most `head_bytes` from the start and `tail_bytes` from the end.
// Nothing when the path cannot be opened or is not a regular file (a named
// pipe is never waited on).
std::optional<FileEdges> read_file_edges(const std::string& path, std::size_t head_bytes, std::size_t tail_bytes);

struct PictureHeaderProbe {
  // The record, when the header alone settles it.
  std::optional<MediaProbe> probe;
  // Set when the content is another kind of file than the name says (a GIF,
  // a video or a HEIC picture named .jpg): the decoder is chosen by the
  // name, so such a picture could be neither shown nor exported.
  std::optional<ProbeError> refusal;
  // The stored size when the header states it, settled or not: it tells
  // what a decode of the picture will cost.
  std::optional<std::uint64_t> pixels;
};

// What the first bytes say the file is ("GIF picture", "MP4 video", …);
// nothing when they match none of the kinds told apart.
std::optional<std::string> picture_content_kind(std::string_view head);

// `path` is the name ffprobe would be given: its reader choice depends on
// the name's extension and on pattern characters in it.
PictureHeaderProbe probe_picture_header(const FileEdges& file, std::string_view path);

}  // namespace tessavolta
