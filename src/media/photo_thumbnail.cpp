#include "media/photo_thumbnail.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "export/graph/still_alpha.h"
#include "export/tool/ffmpeg_command.h"
#include "media/media_binary.h"
#include "process/child_process.h"
#include "probe/picture_cost.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

constexpr int kThumbnailNiceness = 10;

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
  const auto w = static_cast<std::uint32_t>(*width);
  const auto h = static_cast<std::uint32_t>(*height);
  const auto edge = static_cast<std::uint32_t>(long_edge_px);
  return w >= h ? picture_reduction(w, h, edge, 0) : picture_reduction(w, h, 0, edge);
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
    inputs.emplace_back("-threads");
    inputs.emplace_back("1");
    const int factor = lowres_factor(o.item->width, o.item->height, long_edge_px);
    if (factor > 0) {
      inputs.emplace_back("-lowres");
      inputs.push_back(std::to_string(factor));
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

std::vector<PreviewFileResult> extract_photo_thumbnails(const std::vector<PhotoThumbnailItem>& items, int long_edge_px,
                                                        CostGate& gate) {
  const int edge = std::clamp(long_edge_px, kMinThumbnailEdgePx, kMaxThumbnailEdgePx);
  std::vector<std::optional<PreviewFileResult>> results(items.size());
  std::string why;
  const auto dir = preview_directory(&why);
  std::vector<Pending> pending;
  // Each item as its header states it, where it does: its size picks the
  // reduced decode and tells the run's cost. Reserved whole, so that the
  // outputs can point into it.
  std::vector<PhotoThumbnailItem> sized;
  sized.reserve(items.size());
  std::vector<std::uint64_t> costs;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = items[i].path;
    struct stat st;
    if (auto refusal = media_file_refusal(path, st)) {
      results[i] = preview_file_refusal(std::move(*refusal));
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
    PhotoThumbnailItem item = items[i];
    const auto stored = read_stored_picture(path);
    if (stored) {
      item.width = static_cast<int>(std::min<std::uint32_t>(stored->width, std::numeric_limits<int>::max()));
      item.height = static_cast<int>(std::min<std::uint32_t>(stored->height, std::numeric_limits<int>::max()));
    }
    const int reduction = lowres_factor(item.width, item.height, edge);
    costs.push_back(stored ? decode_cost_bytes(*stored, reduction) : picture_file_cost_bytes(path, reduction));
    sized.push_back(std::move(item));
    pending.push_back({i, {&sized.back(), preview_partial_path(*dir, name)}, final_path});
  }

  // A run holds every picture it decodes at once: runs are cut by what
  // their pictures cost, and each waits for room in the budget that every
  // decode of the process shares.
  const auto run = [&](std::size_t start, std::size_t count, std::string* error_text) {
    const std::vector<Pending> batch(pending.begin() + static_cast<std::ptrdiff_t>(start),
                                     pending.begin() + static_cast<std::ptrdiff_t>(start + count));
    const AdmittedCost admitted(gate, picture_run_cost({costs.begin() + static_cast<std::ptrdiff_t>(start),
                                                        costs.begin() + static_cast<std::ptrdiff_t>(start + count)}));
    return run_batch(batch, edge, results, error_text);
  };
  std::size_t start = 0;
  for (const std::size_t count : picture_runs(costs, gate.budget(), kPhotosPerThumbnailRun)) {
    std::string error_text;
    if (!run(start, count, &error_text)) {
      if (count == 1) {
        results[pending[start].index] =
            failed("ffmpeg thumbnail failed for " + pending[start].out.item->path + ": " + error_text);
      } else {
        for (std::size_t k = start; k < start + count; ++k) {
          std::string single_error;
          if (!run(k, 1, &single_error)) {
            results[pending[k].index] =
                failed("ffmpeg thumbnail failed for " + pending[k].out.item->path + ": " + single_error);
          }
        }
      }
    }
    start += count;
  }

  std::vector<PreviewFileResult> out;
  out.reserve(results.size());
  for (auto& r : results) out.push_back(std::move(*r));
  return out;
}

}  // namespace tessavolta
