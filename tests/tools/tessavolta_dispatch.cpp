// tessavolta-dispatch COMMAND ['JSON-ARGS']
//
// Runs one command call through the dispatcher, as the page would, and
// prints what the page would receive, one JSON document per line:
//   {"progress": …}   each progress message, in order
//   {"reply": …}      the reply (exit status 0), or
//   {"rejected": "…"} when the call is rejected (exit status 2).
// Any string given where a command expects a progress channel opens one.
// A test and benchmark tool; it is not installed.

#include <cstdio>
#include <future>
#include <mutex>
#include <string>

#include "commands/dispatch.h"

namespace {

std::mutex print_mutex;

void print_line(const char* key, const nlohmann::json& value) {
  const std::string line =
      nlohmann::json{{key, value}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(print_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

class PrintingChannel : public tessavolta::ProgressChannel {
 public:
  bool send(const nlohmann::json& message) override {
    print_line("progress", message);
    return true;
  }
};

}  // namespace

// An exception escaping here aborts the tool, which the tests calling it
// read as a failure: that is the report wanted.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s COMMAND ['JSON-ARGS']\n", argv[0]);
    return 64;
  }
  tessavolta::CommandCall call;
  call.name = argv[1];
  if (argc == 3) {
    call.args = nlohmann::json::parse(argv[2], nullptr, false);
    if (call.args.is_discarded()) {
      std::fprintf(stderr, "%s: the arguments are not JSON\n", argv[0]);
      return 64;
    }
  }
  auto channel = std::make_shared<PrintingChannel>();
  call.open_channel = [channel](const nlohmann::json& value) -> std::shared_ptr<tessavolta::ProgressChannel> {
    if (!value.is_string()) return nullptr;
    return channel;
  };
  std::promise<int> done;
  call.resolve = [&done](nlohmann::json reply) {
    print_line("reply", reply);
    done.set_value(0);
  };
  call.reject = [&done](std::string message) {
    print_line("rejected", message);
    done.set_value(2);
  };
  const std::string name = call.name;
  // Lives past the answer: a task lets go of it before it answers.
  tessavolta::CommandServices services;
  if (!tessavolta::dispatch_command(services, std::move(call))) {
    print_line("rejected", "unknown command `" + name + "`");
    return 2;
  }
  return done.get_future().get();
}
