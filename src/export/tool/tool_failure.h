#pragma once
// What a failed export tells the person at the window, and what it keeps
// for a bug report: the message says in plain words what failed (the file
// it could not read, where the tool's lines name one) and what to do; the
// details hold the run's context label and the tool's own lines.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavolta {

struct FailureText {
  std::string message;
  std::string details;
};

// The paths a command reads, in the tool's input order: the argument after
// each "-i", without the "file:" pin of a relative path.
std::vector<std::string> command_input_paths(const std::vector<std::string>& input_args);

// The input the tool's error lines blame, by its index ("Error while
// decoding stream #2:0", "input stream 2:0", "[in#2/…") or by a line that
// starts with its path.
std::optional<std::size_t> blamed_input(std::string_view error_output, const std::vector<std::string>& inputs);

// A tool run that ended badly. `details` is the run's own account (label,
// exit status, the tail of its error lines); `error_output` is searched for
// the reason and the input to blame.
struct ToolFailureFacts {
  std::vector<std::string> inputs;
  std::string_view error_output;
  std::string details;
};

FailureText describe_tool_failure(const ToolFailureFacts& facts);

// The encoder could not be started at all.
FailureText tool_start_failure(std::string details);

// The finished file failed its read-back, and was not kept.
FailureText read_back_failure(std::string details);

// A failure inside the export's own steps (a working file, a pipe, a plan):
// nothing the user did, and nothing the tool said.
FailureText internal_failure(std::string details);

}  // namespace tessavolta
