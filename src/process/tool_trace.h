#pragma once
// With TESSAVOLTA_DEBUG_TOOLS set (to anything but "" or "0"), every child
// process writes its command line when it starts and its exit status when it
// is reaped to standard error, so that a failing ffmpeg run can be replayed
// by hand. The variable is read at every start, like the other tool settings.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessavolta {

inline constexpr const char* kDebugToolsVariable = "TESSAVOLTA_DEBUG_TOOLS";

bool tool_trace_enabled();

// The command as a POSIX shell would take it back: each word that holds
// anything but plain characters is single-quoted.
std::string shell_command_line(const std::string& program, const std::vector<std::string>& args);

// The trace lines, without their newline.
std::string tool_start_line(pid_t pid, const std::string& program, const std::vector<std::string>& args);
std::string tool_end_line(pid_t pid, std::string_view status_text);
std::string tool_spawn_failure_line(const std::string& program, std::string_view reason);

// One write per line, so that lines of tools run by different threads never
// interleave.
void write_tool_trace(const std::string& line);

}  // namespace tessavolta
