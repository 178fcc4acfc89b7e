#pragma once
// A per-call progress channel created by the caller of a long command. The
// export engine and the batch probe send on it; the host that carries the call
// (the bridge in the app, a small CLI in the tests) owns the transport.

#include <nlohmann/json.hpp>

namespace tessavolta {

// Messages reach the caller in the order they were sent and all before the
// call's reply. A send may fail (the page went away); callers decide whether
// that matters.
class ProgressChannel {
 public:
  virtual ~ProgressChannel() = default;
  virtual bool send(const nlohmann::json& message) = 0;
};

}  // namespace tessavolta
