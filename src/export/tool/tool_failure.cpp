/*
 * Turns what a failed export run left behind into a message for the user, paired with the
 * technical details. describe_tool_failure looks for known phrases in the tool's output, then lets
 * blamed_input tie a line to one input, and falls back to general advice. The index found in a
 * line counts the "-i" options, so the inputs have to be listed in command-line order, as
 * command_input_paths returns them.
 */
#include "export/tool/tool_failure.h"

#include <array>
#include <charconv>

#include "process/utf8.h"

namespace tessavolta {
namespace {

constexpr std::string_view kFilePin = "file:";

// The whole number that starts `text`, if any.
std::optional<std::size_t> leading_index(std::string_view text) {
  // from_chars stops at the first character that is not a digit, so "1:0" gives 1. A leading space
  // or "#" gives nothing, and neither does a number too large for size_t.
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The index after the first of `markers` found in `line`.
std::optional<std::size_t> index_after_marker(std::string_view line) {
  static constexpr std::array<std::string_view, 5> kMarkers = {"decoding stream #", "input stream ", "[in#", "[vist#",
                                                               "[aist#"};
  // The order of the markers decides, not their place in the line, and a marker with no number
  // after it gives way to the next. "[vist#2:0" gives 2.
  for (const std::string_view marker : kMarkers) {
    const auto at = line.find(marker);
    if (at == std::string_view::npos) continue;
    if (auto index = leading_index(line.substr(at + marker.size()))) return index;
  }
  return std::nullopt;
}

std::string file_name_of(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string folder_of(const std::string& path) {
  const auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return {};
  // For "/clip.mp4" the cut is at 0 and the substring would be empty, which would read as having
  // no folder.
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

bool says(std::string_view output, std::string_view words) { return output.find(words) != std::string_view::npos; }

std::string unreadable_file_message(const std::string& path) {
  // A path may hold bytes that are not valid UTF-8, while the message is shown as text.
  const std::string shown = lossy_utf8(path);
  std::string where = folder_of(shown);
  std::string message = "The export could not read “" + file_name_of(shown) + "”";
  if (!where.empty()) message += " in " + where;
  message +=
      ". The file may be damaged or in a format that cannot be read: replace it, or remove its clip, then export "
      "again.";
  return message;
}

}  // namespace

std::vector<std::string> command_input_paths(const std::vector<std::string>& input_args) {
  std::vector<std::string> paths;
  // The bound leaves out a last "-i" that has no value after it.
  for (std::size_t i = 0; i + 1 < input_args.size(); ++i) {
    if (input_args[i] != "-i") continue;
    std::string path = input_args[i + 1];
    if (path.starts_with(kFilePin)) path.erase(0, kFilePin.size());
    paths.push_back(std::move(path));
    // Steps over the value, so that an input itself named "-i" is not taken for another option.
    ++i;
  }
  return paths;
}

std::optional<std::size_t> blamed_input(std::string_view error_output, const std::vector<std::string>& inputs) {
  std::size_t start = 0;
  // Lines are tried from the top and the first that points to an input wins. A last line without a
  // newline counts too.
  while (start < error_output.size()) {
    const auto end = error_output.find('\n', start);
    const std::string_view line =
        error_output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An index outside the list is ignored, and the same line is then tried against the paths.
    if (auto index = index_after_marker(line); index && *index < inputs.size()) return index;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string& path = inputs[i];
      // The colon has to follow at once, so "/a/clip" does not match a line about "/a/clip2: ...".
      // Without the empty check, a line starting with ":" would match an input with no path.
      if (!path.empty() && line.starts_with(path) && line.substr(path.size()).starts_with(":")) return i;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

FailureText describe_tool_failure(const ToolFailureFacts& facts) {
  const std::string_view out = facts.error_output;
  std::string message;
  // Causes outside the media files are tested before blamed_input, because the same output may
  // also name an input, and the user would then be told to replace a sound file.
  if (says(out, "No space left on device")) {
    message =
        "The export stopped because the disk is full. Free some space on the disk that holds the export, "
        "then export again.";
  } else if (says(out, "stopped after no progress for")) {
    message =
        "The export stopped because the encoder made no progress for a long time. Check that every media file can "
        "still be read (a network drive may have gone away), then export again.";
  } else if (says(out, "ended by signal") || says(out, "Cannot allocate memory")) {
    message =
        "The encoder stopped unexpectedly, as it does when the computer runs out of memory. Close other programs, "
        "or export at a smaller size, then export again.";
  } else if (auto blamed = blamed_input(out, facts.inputs)) {
    message = unreadable_file_message(facts.inputs[*blamed]);
  } else {
    message =
        "The export failed while encoding. Check that the media files open and that the export folder can be "
        "written, then export again. The event log holds the encoder's report.";
  }
  return {std::move(message), facts.details};
}

// The text is fixed here and in the two functions below, so the particular reason travels only in
// the details.
FailureText tool_start_failure(std::string details) {
  return {"The encoder (ffmpeg) could not be started. Reinstall the app, then export again.", std::move(details)};
}

FailureText read_back_failure(std::string details) {
  return {
      "The finished file could not be read back whole, so it was not kept. Check that the disk that holds the "
      "export has free space and works, then export again.",
      std::move(details)};
}

FailureText internal_failure(std::string details) {
  return {
      "The export failed in one of its own steps. Export again; if it fails again, the event log's details "
      "help a bug report.",
      std::move(details)};
}

}  // namespace tessavolta
