/*
 * Describes a still picture from the two ends of its file, without running a tool. read_file_edges
 * fetches the ends; probe_picture_header compares the content's signature with the name's
 * extension, then refuses the file or passes it to jpeg_probe or png_probe. Those two set `pixels`
 * for any header they are given, but `probe` only when the header and the file's tail settle the
 * answer; an empty `probe` without a refusal leaves the file to ffprobe. Calls share no state.
 */
#include "probe/picture_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "probe/jpeg_header.h"
#include "probe/picture_orientation.h"
#include "probe/png_header.h"

namespace tessavolta {
namespace {

// ffprobe's image file reader reports a single picture as one frame at its
// default 25 frames per second.
constexpr std::uint64_t kImageFileFrameMs = 40;

// Sole owner of a descriptor, closing it on every return path. Copying is deleted because two
// owners would close the same number twice, the second time perhaps after it was reused.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Fills `into` completely or fails: pread may return fewer bytes than asked, so it is repeated
// from where it stopped. An end of file before `count`, as when the file shrank after its size was
// taken, is a failure. A count of 0 succeeds with an empty string.
bool read_at(int fd, std::string& into, std::size_t count, std::uint64_t offset) {
  into.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, into.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string lower_extension(std::string_view path) {
  // The directory part is cut off first, so that the dot in "a.b/photo" is not taken for an
  // extension.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// A name with these is read by ffprobe's image file reader as a numbered or
// matched sequence first, whatever the content: left to ffprobe.
bool has_pattern_characters(std::string_view path) { return path.find_first_of("%*?[]{}\\") != std::string_view::npos; }

MediaProbe picture_record(std::uint32_t width, std::uint32_t height, std::optional<std::uint64_t> duration_ms,
                          std::uint32_t orientation) {
  MediaProbe probe;
  probe.duration_ms = duration_ms;
  probe.width = width;
  probe.height = height;
  probe.has_audio_stream = false;
  probe.orientation = orientation;
  return probe;
}

PictureHeaderProbe jpeg_probe(const FileEdges& file, std::string_view path, const JpegHeader& header) {
  PictureHeaderProbe out;
  // Set before the test, so a picture that is not settled still reports its pixel count.
  out.pixels = std::uint64_t{header.width} * header.height;
  const std::string ext = lower_extension(path);
  const bool settled = header.reached_scan && is_plain_jpeg_frame(header.frame_marker) && header.width > 0 &&
                       header.height > 0 && jpeg_ends_with_end_of_image(file.tail) && (ext == "jpg" || ext == "jpeg");
  if (!settled) return out;
  // The head must reach kReaderChoiceBytes where the file does, as the choice depends on what lies
  // within them. A 1500-byte picture complete in its head can come out with no duration; one of 3
  // MB gets 40 ms.
  const std::optional<std::uint64_t> duration =
      jpeg_stream_reader_wins(file.head) ? std::nullopt : std::optional<std::uint64_t>(kImageFileFrameMs);
  out.probe = picture_record(header.width, header.height, duration, upright_or(header.orientation_tag));
  return out;
}

PictureHeaderProbe png_probe(const FileEdges& file, const PngHeader& header) {
  PictureHeaderProbe out;
  out.pixels = std::uint64_t{header.width} * header.height;
  // Sides past 2^31 are refused by the decoder; such a file is ffprobe's to
  // answer.
  constexpr std::uint32_t kLargestSide = 0x7FFFFFFF;
  // Animation and EXIF both rule out an answer here, because the record below states no duration
  // and an upright orientation, and either could make that untrue.
  const bool settled = header.reached_data && !header.animated && !header.has_exif && header.width > 0 &&
                       header.height > 0 && header.width <= kLargestSide && header.height <= kLargestSide &&
                       png_ends_with_end_chunk(file.tail);
  // A PNG states no orientation of its own: upright.
  if (settled) out.probe = picture_record(header.width, header.height, std::nullopt, 1);
  return out;
}

// The kind a name's extension promises, in the words of picture_content_kind.
std::optional<std::string> promised_kind(const std::string& ext) {
  if (ext == "jpg" || ext == "jpeg") return "JPEG picture";
  if (ext == "png") return "PNG picture";
  return std::nullopt;
}

}  // namespace

// The returned words also serve as keys: probe_picture_header compares them with its own literals,
// and promised_kind uses the same ones, so a change of wording has to be made in all three.
std::optional<std::string> picture_content_kind(std::string_view head) {
  if (head.starts_with("\xFF\xD8\xFF")) return "JPEG picture";
  if (head.starts_with("\x89PNG\r\n\x1A\n")) return "PNG picture";
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return "GIF picture";
  if (head.starts_with("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") return "WebP picture";
  // ISO media files: a box size, then "ftyp" and the major brand.
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp") {
    const std::string_view brand = head.substr(8, 4);
    for (std::string_view heif : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"}) {
      if (brand == heif) return "HEIC picture";
    }
    if (brand == "avif" || brand == "avis") return "AVIF picture";
    if (brand == "qt  ") return "QuickTime video";
    if (brand == "M4A ") return "M4A song";
    // Any other brand counts as MP4, so new picture brands must be tested above this line.
    return "MP4 video";
  }
  return std::nullopt;
}

std::optional<FileEdges> read_file_edges(const std::string& path, std::size_t head_bytes, std::size_t tail_bytes) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, which
  // happens before its type is known. The type is then read from the open descriptor, so it
  // belongs to the same file that the bytes come from.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileEdges edges;
  edges.size = static_cast<std::uint64_t>(st.st_size);
  const auto head = static_cast<std::size_t>(std::min<std::uint64_t>(edges.size, head_bytes));
  const auto tail = static_cast<std::size_t>(std::min<std::uint64_t>(edges.size, tail_bytes));
  if (!read_at(fd.get(), edges.head, head, 0)) return std::nullopt;
  // `tail` is at most the file's size, so the offset cannot go below 0. In a small file the two
  // ends overlap: of 1000 bytes with 4096 and 2 asked for, the head is all 1000 and the tail
  // starts at 998.
  if (!read_at(fd.get(), edges.tail, tail, edges.size - tail)) return std::nullopt;
  return edges;
}

PictureHeaderProbe probe_picture_header(const FileEdges& file, std::string_view path) {
  if (has_pattern_characters(path)) return {};
  const auto promised = promised_kind(lower_extension(path));
  const auto content = picture_content_kind(file.head);
  // JPEG and PNG are each decoded whichever of the two names they carry.
  const bool decodable = content && (*content == "JPEG picture" || *content == "PNG picture");
  // Refused only when the name promises JPEG or PNG and the content is recognised as something
  // else, such as WebP data in "a.jpg". Unrecognised content, or a name that promises nothing,
  // goes on to the readers below.
  if (promised && content && !decodable) {
    PictureHeaderProbe out;
    out.refusal =
        ProbeError{ProbeErrorCode::Unsupported, "Photo is really a " + *content + ", not the " + *promised +
                                                    " its name says; convert it to JPEG or PNG: " + std::string(path)};
    return out;
  }
  // The content picks the reader, not the name: a PNG called "a.jpg" reaches png_probe.
  if (auto jpeg = read_jpeg_header(file.head)) return jpeg_probe(file, path, *jpeg);
  if (auto png = read_png_header(file.head)) return png_probe(file, *png);
  return {};
}

}  // namespace tessavolta
