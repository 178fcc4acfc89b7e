#include "platform/main_queue.h"

#include <deque>
#include <mutex>

#include <glib.h>

namespace tessavolta::platform {
namespace {

std::mutex g_mutex;
std::deque<std::function<void()>> g_queue;
bool g_scheduled = false;

gboolean drain(gpointer) {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(g_mutex);
      if (g_queue.empty()) {
        g_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      work = std::move(g_queue.front());
      g_queue.pop_front();
    }
    work();
  }
}

}  // namespace

void post_to_main(std::function<void()> work) {
  std::lock_guard lock(g_mutex);
  g_queue.push_back(std::move(work));
  if (!g_scheduled) {
    g_scheduled = true;
    // Always deferred, also on the main thread, so that no work runs inside
    // the caller's own stack frame.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drain, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }
}

}  // namespace tessavolta::platform
