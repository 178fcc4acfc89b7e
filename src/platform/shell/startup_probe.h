#pragma once
// The end of the start-up benchmark (--startup-probe): once the first page
// has loaded, asks the page until it has drawn its content, prints the
// page's own milestones beside the process's phases and then the moment of
// the first render, and closes the window.

#include <functional>
#include <string>
#include <string_view>

#include "platform/launch_options.h"

// The library's own forward declarations, spelled as its headers spell them.
// NOLINTBEGIN(modernize-use-using,bugprone-reserved-identifier)
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;
// NOLINTEND(modernize-use-using,bugprone-reserved-identifier)

namespace tessavolta::platform {

// The page's side (shell/startup_probe.js, built in): the body of an async
// function that answers null until the page has drawn its content, then the
// milestones as JSON text {"origin": ms, "phases": [[name, ms], …]}.
std::string_view startup_probe_script();

// The milestones as "startup-phase NAME REALTIME_US" lines, each phase at
// the page's time origin plus its offset; the page's clock counts in the
// same wall-clock milliseconds as the process's own phases. Malformed
// entries are left out; malformed text gives no lines.
std::string page_phase_lines(std::string_view milestones);

class StartupProbe {
 public:
  // `view` answers the window's view, or null once it is gone; `done`
  // closes the window. Both outlive the probe's last answer.
  StartupProbe(const LaunchOptions& options, std::function<WebKitWebView*()> view, std::function<void()> done);

  // The first page finished loading: starts asking. Later calls do nothing.
  void page_loaded();

 private:
  void ask();
  static void on_answer(GObject* source, GAsyncResult* result, void* self);

  const LaunchOptions& options_;
  std::function<WebKitWebView*()> view_;
  std::function<void()> done_;
  bool started_ = false;
};

}  // namespace tessavolta::platform
