#pragma once
// The two ways a command runs. Inline: decoding and work on the thread that
// delivered the call, answered before returning. Task: handed at once to the
// blocking pool, where the arguments are decoded, the work runs and the reply
// (or the command's fallback, when the work failed) answers the call.

#include <functional>
#include <string>

#include "commands/blocking_pool.h"
#include "commands/command_call.h"

namespace tessavolta {

// Resolves the call with `reply`, or rejects it with the writer's error when
// the reply cannot be written as JSON.
void answer(CommandCall& call, nlohmann::json reply);

// Runs `body` (decode, then work) and answers with what it returns. An
// ArgumentError rejects the call and nothing else runs.
void run_inline(CommandCall& call, const std::function<nlohmann::json()>& body);

struct TaskCommand {
  // Runs first, on the pool: decodes the arguments (throwing ArgumentError
  // rejects the call) and returns the work to run with them.
  std::function<std::function<nlohmann::json()>(const CommandCall& call)> decode;
  // The reply when the work fails, given a description of the failure.
  std::function<nlohmann::json(const std::string& failure)> fallback;
  // Where the job waits for a thread.
  BlockingLane lane = BlockingLane::Media;
};

void start_task(CommandCall call, TaskCommand command);

}  // namespace tessavolta
