#pragma once
// The one shape of an ffmpeg command line, for the export and for the
// previews alike: the quiet prelude, the options of the whole run, the
// inputs, the filter graph, the outputs with their own options, and the
// progress tail before the last output. A graph too long for one argument
// goes to ffmpeg in a file; which graphs those are is decided here only.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/fallible.h"

namespace tessavolta {

// Graph texts longer than this go to ffmpeg in a file: the system refuses a
// single argument of 128 KiB or more, and a graph of a few dozen moving
// framings is that long.
inline constexpr std::size_t kLongestInlineFilterGraph = std::size_t{64} * 1024;

inline bool graph_needs_file(const std::string& graph) { return graph.size() > kLongestInlineFilterGraph; }

struct FfmpegOutput {
  std::vector<std::string> options;  // maps, codecs, length, format
  std::string path;                  // the file, or "-" for none
};

struct FfmpegCommand {
  // Runs that write files overwrite ("-y"); a run that only reads says so
  // ("-nostdin"), so that it never waits for an answer on the terminal.
  enum class Prelude { Overwrite, ReadOnly };
  Prelude prelude = Prelude::Overwrite;
  std::vector<std::string> run_options;  // before the inputs ("-filter_threads", "1")
  std::vector<std::string> inputs;       // each input with its own options and "-i"
  std::string graph;                     // the filter graph; empty for none
  // Where a graph too long for one argument is written; empty: the system's
  // temporary folder.
  std::filesystem::path graph_folder;
  std::vector<FfmpegOutput> outputs;
  bool progress = false;  // "-progress pipe:1 -nostats" before the last output
};

// The arguments after the program. `graph_file` names the graph's file
// when graph_needs_file(command.graph); it is not read otherwise.
std::vector<std::string> ffmpeg_arguments(const FfmpegCommand& command, const std::string& graph_file = {});

// Holds the file of a graph passed by "-filter_complex_script" and removes
// it when dropped.
class FilterGraphFile {
 public:
  FilterGraphFile() = default;
  FilterGraphFile(FilterGraphFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  FilterGraphFile& operator=(FilterGraphFile&& other) noexcept;
  FilterGraphFile(const FilterGraphFile&) = delete;
  FilterGraphFile& operator=(const FilterGraphFile&) = delete;
  ~FilterGraphFile();
  // Writes `graph` to a new private file in `folder` (empty: the temporary
  // folder). The reason in `error` when it cannot.
  static std::optional<FilterGraphFile> write(const std::string& graph, const std::filesystem::path& folder,
                                              std::string* error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A command ready to run: its arguments, and the graph's file (when it has
// one) kept until the run is over.
struct PreparedFfmpegCommand {
  std::vector<std::string> args;
  std::optional<FilterGraphFile> graph_file;
};

// The arguments, with the graph's file written when the command needs one;
// "Failed to write the filter graph for ffmpeg: {reason}" when it cannot be.
Fallible<PreparedFfmpegCommand> prepare_ffmpeg_command(const FfmpegCommand& command);

}  // namespace tessavolta
