/*
 * Starts the application and ends the process with its status. Plugins, the setup hook and the
 * command dispatcher go to a builder, the context is made on a separate thread, and the app is
 * then built from both and run. Failures handled here are written to standard error and exit with
 * 101 when the context is absent, or 1 otherwise.
 */
#include "lib/run.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "app_menu.h"
#include "commands/dispatch.h"
#include "platform/app.h"
#include "platform/app_config.h"
#include "platform/launch_options.h"

#if __has_include("platform/plugins/builtin.h")
#include "platform/plugins/builtin.h"
#define TESSAVOLTA_HAVE_BUILTIN_PLUGINS 1
#endif

namespace tessavolta {
namespace {

// The error text in context_on_thread spells this size out as 8MiB, so the two must change
// together.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Shared by two threads without a lock: the starting thread reads it only after pthread_join.
struct ContextJob {
  std::optional<platform::AppContext> context;
  bool failed = false;
};

void* create_context(void* data) {
  pthread_setname_np(pthread_self(), "app-context");
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = platform::build_embedded_app_context();
  } catch (const std::exception& e) {
    std::cerr << "creating the application context failed: " << e.what() << std::endl;
    job->failed = true;
  }
  return nullptr;
}

// Builds the context on a thread with a large stack, joined at once.
platform::AppContext context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  // pthread_create returns its error number instead of setting errno. The job may live on this
  // stack because the thread is joined before the function returns.
  int err = pthread_create(&thread, &attr, create_context, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(err) << std::endl;
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::cerr << "failed to create the generated application context during creation" << std::endl;
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

std::optional<std::string> setup_app(platform::App& app) {
  app.set_menu_listener(handle_menu_event);
  if (auto error = register_app_menu(app)) return error;
  return std::nullopt;
}

void run(int argc, char** argv) {
  platform::LaunchOptions options = platform::parse_launch_options(argc, argv);
  platform::mark_startup_phase(options, "main");
  platform::AppBuilder builder;
#ifdef TESSAVOLTA_HAVE_BUILTIN_PLUGINS
  // File system, file-access scope, store, dialogs, notifications, opener,
  // process, updater: in this order.
  for (auto& plugin : platform::make_builtin_plugins()) builder.plugin(std::move(plugin));
#endif
  builder.setup(setup_app);
  builder.invoke_handler(dispatch_command);

  platform::AppContext context = context_on_thread();
  platform::mark_startup_phase(options, "context-built");

  int status = 0;
  try {
    // Both context and options are moved from here, so startup phases have to be marked before
    // this point.
    std::unique_ptr<platform::App> app = builder.build(std::move(context), std::move(options));
    status = app->run();
    // The app stays alive until the process ends: worker tasks may still
    // post to it.
    app.release();
  } catch (const std::exception& e) {
    // If app->run throws, the app has not been released yet and is destroyed before this handler
    // runs.
    std::cerr << "error while running the application: " << e.what() << std::endl;
    std::exit(1);
  }
  // std::exit does not unwind this function, so builder is not destroyed, but static objects are.
  std::exit(status);
}

}  // namespace tessavolta
