#include "media/photo_thumbnail.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>

#include "export/graph/still_alpha.h"
#include "export/tool/ffmpeg_command.h"
#include "media/media_binary.h"
#include "process/child_process.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

constexpr int kThumbnailNiceness = 10;

std::string system_error_text(int code) { return std::error_code(code, std::system_category()).message(); }

bool is_nonempty_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string scale_filter(int edge) {
  const std::string e = std::to_string(edge);
  // The long edge shrinks to `edge`, the other follows the picture's own
  // aspect; a picture already smaller stays as it is.
  return "scale=w='if(gte(iw,ih),min(" + e + ",iw),-1)':h='if(gte(iw,ih),-1,min(" + e + ",ih))':flags=area";
}

struct Pending {
  std::size_t index;
  ThumbnailOutput out;
  std::string final_path;
};

PreviewFileResult failed(std::string message) {
  return PreviewFileResult::error(PreviewErrorCode::FfmpegFailed, std::move(message));
}

// Runs ffmpeg once for `batch`; writes each item's result into `results`
// when the run succeeded, and answers whether it did (with its error text).
bool run_batch(const std::vector<Pending>& batch, int edge, std::vector<std::optional<PreviewFileResult>>& results,
               std::string* error_text) {
  std::vector<ThumbnailOutput> outputs;
  outputs.reserve(batch.size());
  for (const auto& p : batch) outputs.push_back(p.out);
  const std::string ffmpeg = resolve_media_binary("ffmpeg", kFfmpegPathVariable);
  std::string spawn_error;
  auto child = ChildProcess::spawn(ffmpeg, photo_thumbnail_arguments(outputs, edge), &spawn_error);
  const auto discard = [&] {
    for (const auto& p : batch) ::unlink(p.out.output.c_str());
  };
  if (!child) {
    discard();
    *error_text = "Failed to run ffmpeg: " + spawn_error;
    return false;
  }
  // Stills are made while the list scrolls: the page's frames come first.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(child->pid()), kThumbnailNiceness);
  // Its pictures go to files: the standard output stays empty, so reading
  // the error output to its end first cannot stall the tool.
  const std::string err = read_to_end(child->stderr_fd());
  read_to_end(child->stdout_fd());
  const ExitStatus status = child->wait();
  if (!status.success()) {
    discard();
    *error_text = trimmed_error_output(err);
    if (error_text->empty()) *error_text = status.text();
    return false;
  }
  for (const auto& p : batch) {
    const std::string& path = p.out.item->path;
    if (!is_nonempty_file(p.out.output)) {
      ::unlink(p.out.output.c_str());
      results[p.index] = failed("ffmpeg produced no thumbnail for " + path);
    } else if (::rename(p.out.output.c_str(), p.final_path.c_str()) != 0) {
      const int err = errno;
      ::unlink(p.out.output.c_str());
      results[p.index] = failed("Cannot move the thumbnail into place for " + path + ": " + system_error_text(err));
    } else {
      results[p.index] = PreviewFileResult::ok(lossy_utf8(p.final_path));
    }
  }
  return true;
}

}  // namespace

int lowres_factor(std::optional<int> width, std::optional<int> height, int long_edge_px) {
  if (!width || !height || *width <= 0 || *height <= 0 || long_edge_px <= 0) return 0;
  const long long long_edge = std::max(*width, *height);
  int factor = 0;
  // A reduced decode rounds up: 4000 at 1/8 gives 500.
  while (factor < 3 && (long_edge + (1LL << (factor + 1)) - 1) >> (factor + 1) >= long_edge_px) ++factor;
  return factor;
}

std::string photo_thumbnail_file_name(std::string_view path, std::uint64_t size_bytes, std::int64_t mtime_ns,
                                      int long_edge_px) {
  return "slideshow-thumbnail-" + std::to_string(preview_path_hash(path)) + "-" + std::to_string(size_bytes) + "-" +
         std::to_string(mtime_ns) + "-" + std::to_string(long_edge_px) + ".jpg";
}

std::vector<std::string> photo_thumbnail_arguments(const std::vector<ThumbnailOutput>& outputs, int long_edge_px) {
  // One thread per decoder and filter: a picture decoded at 1/8 gives
  // threads nothing to share, and starting them costs more than it saves.
  FfmpegCommand command;
  command.run_options = {"-filter_threads", "1"};
  std::vector<std::string>& inputs = command.inputs;
  for (const auto& o : outputs) {
    inputs.insert(inputs.end(), {"-threads", "1"});
    const int factor = lowres_factor(o.item->width, o.item->height, long_edge_px);
    if (factor > 0) {
      inputs.insert(inputs.end(), {"-lowres", std::to_string(factor)});
    }
    // One picture per file, whatever its name holds ("%d" is no pattern).
    inputs.insert(inputs.end(), {"-f", "image2", "-pattern_type", "none", "-i", media_path_argument(o.item->path)});
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // A JPEG has no alpha: a transparent picture is laid over black first,
    // as the preview's canvas and the export show it.
    const auto over_black = still_over_black_filters(outputs[i].item->path);
    const std::string filters = (over_black ? *over_black + "," : std::string()) + scale_filter(long_edge_px);
    command.outputs.push_back(
        {{"-map", std::to_string(i) + ":v:0", "-frames:v", "1", "-vf", filters, "-threads", "1", "-q:v", "3"},
         outputs[i].output});
  }
  return ffmpeg_arguments(command);
}

std::vector<PreviewFileResult> extract_photo_thumbnails(const std::vector<PhotoThumbnailItem>& items,
                                                        int long_edge_px) {
  const int edge = std::clamp(long_edge_px, kMinThumbnailEdgePx, kMaxThumbnailEdgePx);
  std::vector<std::optional<PreviewFileResult>> results(items.size());
  std::string why;
  const auto dir = preview_directory(&why);
  std::vector<Pending> pending;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = items[i].path;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      results[i] =
          errno == ENOENT
              ? PreviewFileResult::error(PreviewErrorCode::NotFound, "Media file not found: " + path)
              : PreviewFileResult::error(PreviewErrorCode::Unreadable,
                                         "Cannot read media metadata for " + path + ": " + system_error_text(errno));
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      results[i] = PreviewFileResult::error(PreviewErrorCode::Unreadable, "Expected a media file: " + path);
      continue;
    }
    if (!dir) {
      results[i] = failed("Cannot prepare the preview folder for " + path + ": " + why);
      continue;
    }
    const std::int64_t mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const std::string name = photo_thumbnail_file_name(path, static_cast<std::uint64_t>(st.st_size), mtime_ns, edge);
    const std::string final_path = *dir + "/" + name;
    if (is_nonempty_file(final_path)) {
      results[i] = PreviewFileResult::ok(lossy_utf8(final_path));
      continue;
    }
    pending.push_back({i, {&items[i], preview_partial_path(*dir, name)}, final_path});
  }

  for (std::size_t start = 0; start < pending.size(); start += kPhotosPerThumbnailRun) {
    const std::size_t end = std::min(pending.size(), start + kPhotosPerThumbnailRun);
    const std::span<const Pending> part = std::span(pending).subspan(start, end - start);
    const std::vector<Pending> batch(part.begin(), part.end());
    std::string error_text;
    if (run_batch(batch, edge, results, &error_text)) continue;
    if (batch.size() == 1) {
      results[batch[0].index] = failed("ffmpeg thumbnail failed for " + batch[0].out.item->path + ": " + error_text);
      continue;
    }
    for (const auto& one : batch) {
      std::string single_error;
      if (!run_batch({one}, edge, results, &single_error)) {
        results[one.index] = failed("ffmpeg thumbnail failed for " + one.out.item->path + ": " + single_error);
      }
    }
  }

  std::vector<PreviewFileResult> out;
  out.reserve(results.size());
  for (auto& r : results) out.push_back(std::move(*r));
  return out;
}

}  // namespace tessavolta
