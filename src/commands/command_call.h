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

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();

  // Turns an argument value into a channel, or nothing when the value does
  // not name a channel of this call.
  std::function<std::shared_ptr<ProgressChannel>(const nlohmann::json& value)> open_channel;

  // Exactly one of these is called, exactly once, from any thread.
  std::function<void(nlohmann::json reply)> resolve;
  std::function<void(std::string message)> reject;
};

}  // namespace tessavolta
