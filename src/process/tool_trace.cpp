/*
 * Formats trace lines for child processes and writes them to standard error. The line builders
 * return text without a newline and share one quoting step for the program and its arguments. They
 * do not consult the environment switch themselves, so that check is left to their caller.
 */
#include "process/tool_trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tessavolta {
namespace {

bool is_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-+=@%:,./").find(c) != std::string_view::npos;
}

void append_word(std::string& out, std::string_view word) {
  // An empty word is not plain: it becomes '' and so keeps its place as an argument.
  bool plain = !word.empty();
  for (char c : word) plain = plain && is_plain(c);
  if (plain) {
    out += word;
    return;
  }
  out += '\'';
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting reopened: it's becomes 'it'\''s'.
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
}

}  // namespace

bool tool_trace_enabled() {
  const char* value = std::getenv(kDebugToolsVariable);
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

std::string shell_command_line(const std::string& program, const std::vector<std::string>& args) {
  std::string out;
  append_word(out, program);
  for (const auto& arg : args) {
    out += ' ';
    append_word(out, arg);
  }
  return out;
}

std::string tool_start_line(pid_t pid, const std::string& program, const std::vector<std::string>& args) {
  return "[tool " + std::to_string(pid) + "] run: " + shell_command_line(program, args);
}

std::string tool_end_line(pid_t pid, std::string_view status_text) {
  return "[tool " + std::to_string(pid) + "] " + std::string(status_text);
}

std::string tool_spawn_failure_line(const std::string& program, std::string_view reason) {
  std::string line = "[tool] not started: ";
  append_word(line, program);
  line += ": ";
  line += reason;
  return line;
}

void write_tool_trace(const std::string& line) {
  // The newline is joined on first so that one write can carry the whole line.
  const std::string text = line + '\n';
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    // EINTR means nothing was written, so the same bytes are tried again; other failures drop the
    // rest silently.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace tessavolta
