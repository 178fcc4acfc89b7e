#pragma once
// Decoding a command's arguments by key: keys a command does not name are
// ignored, a required key must be present and of the right type, and an
// optional key may be absent or null. A fault throws ArgumentError, whose
// text names the command and the key; the call is then rejected with it.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_call.h"
#include "probe/types.h"

namespace tessavolta {

struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A present key's value, or ArgumentError when it is missing.
const nlohmann::json& require_arg(const CommandCall& call, const char* key);

std::string require_string_arg(const CommandCall& call, const char* key);
std::optional<double> optional_number_arg(const CommandCall& call, const char* key);
std::vector<ProbeMediaItem> require_probe_items_arg(const CommandCall& call, const char* key);
std::shared_ptr<ProgressChannel> require_channel_arg(const CommandCall& call, const char* key);

// "invalid args for command `NAME`: key `KEY`: DETAIL" — for readers of
// richer values (an export request) that describe their own faults.
[[noreturn]] void throw_invalid_arg(const CommandCall& call, const char* key, const std::string& detail);

}  // namespace tessavolta
