#pragma once
// One command call from the web content, as the host hands it to a handler.
// The host (the platform layer in the app, a small CLI in the tests) owns the
// transport; handlers only decode arguments, do the work and answer once.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "progress/progress_channel.h"

namespace tessavolta {

// What a command does with a path it was given.
enum class PathUse {
  Read,   // a media file it reads
  Write,  // an output file it creates or replaces
};

// Why the caller may not have a command use `path` so, or nothing when it may.
using PathCheck = std::function<std::optional<std::string>(const std::string& path, PathUse use)>;

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();

  // Turns an argument value into a channel, or nothing when the value does
  // not name a channel of this call.
  std::function<std::shared_ptr<ProgressChannel>(const nlohmann::json& value)> open_channel;

  // Set by a host whose caller is not trusted with every path (the page);
  // unset, every path may be used.
  PathCheck check_path;

  // Exactly one of these is called, exactly once, from any thread.
  std::function<void(nlohmann::json reply)> resolve;
  std::function<void(std::string message)> reject;
};

}  // namespace tessavolta
