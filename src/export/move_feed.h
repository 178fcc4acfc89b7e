#pragma once
// A still's move fed to an encoder run as raw frames through a named pipe
// in the segment folder: the photo is first decoded and scaled once by its
// own short ffmpeg run, then a thread of this process draws every frame of
// the move (move_render.h) while the encoder reads them.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/move_render.h"

namespace tessavolta {

struct MoveFeed {
  MovePlan plan;
  std::vector<std::string> picture_args;  // the ffmpeg run that writes `picture`
  std::filesystem::path picture;          // the scaled picture, raw 4:2:0
  std::filesystem::path pipe;             // the frames, read by the encoder run
};

// The feed of one clip's frames; `picture_stem` and `pipe_stem` name its
// two files in `dir` (the pieces of one clip share its picture).
MoveFeed make_move_feed(const MovePlan& plan, const VideoSegmentInput& segment, const ExportAssetInput& asset,
                        const std::filesystem::path& dir, const std::string& picture_stem,
                        const std::string& pipe_stem);

// The encoder run's input options that read the feed's frames.
void append_move_feed_input(std::vector<std::string>& args, const MoveFeed& feed, double fps);

// The feed's statement: its frames as the segment's pad, like any other
// segment statement.
std::string move_feed_statement(std::size_t input_index, const std::string& label, double fps);

// Writes every frame of the feed into its pipe. Ends when all are written,
// when the reader goes away (the run ended or was killed; its outcome tells)
// or when `stop` is raised before the reader came. A failure of the feed
// itself is the text returned; the reader then sees the pipe end early.
std::optional<std::string> write_move_feed(const MoveFeed& feed, const std::atomic<bool>& stop);

}  // namespace tessavolta
