/*
 * Builds ffmpeg's argument list from an FfmpegCommand and keeps an overlong filter graph in a
 * temporary file that its owner removes. prepare_ffmpeg_command writes that file first, since the
 * name picked by mkstemp has to go into the arguments. The result carries both, so it has to
 * outlive the ffmpeg run that reads the file.
 */
#include "export/tool/ffmpeg_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tessavolta {

std::vector<std::string> ffmpeg_arguments(const FfmpegCommand& command, const std::string& graph_file) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  args.emplace_back(command.prelude == FfmpegCommand::Prelude::Overwrite ? "-y" : "-nostdin");
  args.insert(args.end(), command.run_options.begin(), command.run_options.end());
  args.insert(args.end(), command.inputs.begin(), command.inputs.end());
  if (!command.graph.empty()) {
    // A graph of exactly 65536 bytes still goes inline. For a longer one a direct caller has to
    // pass graph_file, or ffmpeg gets an empty name.
    if (graph_needs_file(command.graph)) {
      args.insert(args.end(), {"-filter_complex_script", graph_file});
    } else {
      args.insert(args.end(), {"-filter_complex", command.graph});
    }
  }
  // ffmpeg applies options to the output named after them, so each path closes its own group.
  for (std::size_t i = 0; i < command.outputs.size(); ++i) {
    const FfmpegOutput& output = command.outputs[i];
    args.insert(args.end(), output.options.begin(), output.options.end());
    if (command.progress && i + 1 == command.outputs.size()) {
      args.insert(args.end(), {"-progress", "pipe:1", "-nostats"});
    }
    args.push_back(output.path);
  }
  return args;
}

FilterGraphFile& FilterGraphFile::operator=(FilterGraphFile&& other) noexcept {
  if (this != &other) {
    // The file held so far loses its owner here, so it is removed first. Clearing the other path
    // below keeps two destructors from removing one file.
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

FilterGraphFile::~FilterGraphFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::optional<FilterGraphFile> FilterGraphFile::write(const std::string& graph, const std::filesystem::path& folder,
                                                      std::string* error) {
  std::filesystem::path dir = folder;
  if (dir.empty()) {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
  }
  std::string name = (dir / "slideshow-export-graph-XXXXXX").string();
  // mkstemp replaces the six X's in place, so the name is the real path only after this call.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  // From here the object owns the path, so a failed write removes the partial file on return.
  FilterGraphFile file;
  file.path_ = name;
  std::size_t done = 0;
  while (done < graph.size()) {
    const ssize_t n = ::write(fd, graph.data() + done, graph.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Read before close, which may change errno.
      if (error) *error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return file;
}

Fallible<PreparedFfmpegCommand> prepare_ffmpeg_command(const FfmpegCommand& command) {
  PreparedFfmpegCommand prepared;
  if (graph_needs_file(command.graph)) {
    std::string error;
    prepared.graph_file = FilterGraphFile::write(command.graph, command.graph_folder, &error);
    if (!prepared.graph_file) {
      return Fallible<PreparedFfmpegCommand>::failure("Failed to write the filter graph for ffmpeg: " + error);
    }
    prepared.args = ffmpeg_arguments(command, prepared.graph_file->path());
  } else {
    prepared.args = ffmpeg_arguments(command);
  }
  return prepared;
}

}  // namespace tessavolta
