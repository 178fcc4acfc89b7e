#pragma once
// The application context is built once, on a thread of its own with a large
// stack, joined at once.

#include <cstddef>
#include <functional>

#include "platform/app_config.h"

namespace tessavolta {

inline constexpr std::size_t kContextThreadStackBytes = std::size_t{8} * 1024 * 1024;

// Runs `build` on the context thread and hands its result back. Fatal when
// the thread cannot start (exit 1) or `build` throws (exit 101).
platform::AppContext build_context_on_thread(const std::function<platform::AppContext()>& build);

}  // namespace tessavolta
