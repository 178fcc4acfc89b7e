/*
 * Runs a command's steps and sees that exceptions end in an answer to the call. or_reject guards
 * the steps whose failure rejects the call: the whole body of an inline command, but only the
 * decoding of a task. Once a task is decoded, a failure of its work is answered through its
 * fallback, so the caller gets a resolved reply. Both ways send their reply through answer.
 */
#include "commands/command_runner.h"

#include <exception>
#include <memory>
#include <optional>

#include "commands/blocking_pool.h"
#include "commands/command_args.h"

namespace tessavolta {
namespace {

std::string describe_failure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return std::string("the job failed: ") + e.what();
  } catch (...) {
    return "the job failed with an unknown error";
  }
}

// What `step` gives, or nothing once a failure of it rejected the call: an
// argument error in its own words, anything else as the command's failure.
template <typename Step>
auto or_reject(CommandCall& call, const Step& step) -> std::optional<decltype(step())> {
  try {
    return step();
  } catch (const ArgumentError& e) {
    // This handler has to stand before the catch-all, which would otherwise wrap the argument text
    // in "failed: the job failed".
    call.reject(e.what());
  } catch (...) {
    call.reject("command `" + call.name + "` failed: " + describe_failure(std::current_exception()));
  }
  return std::nullopt;
}

}  // namespace

void answer(CommandCall& call, nlohmann::json reply) {
  try {
    (void)reply.dump();  // strict: text that is not UTF-8 cannot be sent
  } catch (const nlohmann::json::exception& e) {
    call.reject(std::string("cannot write the reply of command `") + call.name + "` as JSON: " + e.what());
    return;
  }
  call.resolve(std::move(reply));
}

void run_inline(CommandCall& call, const std::function<nlohmann::json()>& body) {
  if (auto reply = or_reject(call, body)) answer(call, std::move(*reply));
}

void start_task(CommandCall call, TaskCommand command) {
  // Read before `command` is moved into the shared pair below.
  const BlockingLane lane = command.lane;
  // A std::function may copy its target; through the pointer all copies of the job work on one
  // call and one command.
  auto shared = std::make_shared<std::pair<CommandCall, TaskCommand>>(std::move(call), std::move(command));
  post_blocking(
      [shared] {
        CommandCall& call = shared->first;
        const TaskCommand& command = shared->second;
        const auto work = or_reject(call, [&] { return command.decode(call); });
        if (!work) return;
        nlohmann::json reply;
        try {
          reply = (*work)();
        } catch (...) {
          // An ArgumentError thrown this late also lands here, so argument checks that should
          // reject the call belong in `decode`.
          reply = command.fallback(describe_failure(std::current_exception()));
        }
        answer(call, std::move(reply));
      },
      lane);
}

}  // namespace tessavolta
