#pragma once
// Runs work on the GTK main thread, strictly in the order it was posted, from
// any thread. Replies, progress messages and events all pass through here, so
// what one thread posts reaches the page in the order it was posted.

#include <functional>

namespace tessavolta::platform {

void post_to_main(std::function<void()> work);

}  // namespace tessavolta::platform
