#include "platform/shell/startup.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "commands/dispatch.h"
#include "media/preview_audio_cache.h"
#include "platform/app.h"
#include "platform/app_config.h"
#include "platform/launch_options.h"
#include "platform/plugins/builtin.h"
#include "platform/shell/app_menu.h"
#include "platform/shell/context_thread.h"

namespace tessavolta {

std::optional<std::string> setup_app(platform::App& app) {
  app.set_menu_listener(handle_menu_event);
  if (auto error = register_app_menu(app)) return error;
  return std::nullopt;
}

void run(int argc, char** argv) {
  platform::LaunchOptions options = platform::parse_launch_options(argc, argv);
  platform::mark_startup_phase(options, "main");
  // The preview's sound files of a run that ended (or crashed) serve no one.
  clear_earlier_preview_audio();
  platform::AppBuilder builder;
  // File system, file-access scope, store, dialogs, notifications, opener,
  // process, updater: in this order.
  for (auto& plugin : platform::make_builtin_plugins()) builder.plugin(std::move(plugin));
  builder.setup(setup_app);
  // The commands' lasting state: the handler keeps it, and the app, which
  // keeps the handler, lives until the process ends.
  auto services = std::make_shared<CommandServices>();
  builder.invoke_handler([services](CommandCall call) { return dispatch_command(*services, std::move(call)); });

  platform::AppContext context = build_context_on_thread(platform::build_embedded_app_context);
  platform::mark_startup_phase(options, "context-built");

  int status = 0;
  try {
    std::unique_ptr<platform::App> app = builder.build(std::move(context), std::move(options));
    status = app->run();
    // The app stays alive until the process ends: worker tasks may still
    // post to it.
    [[maybe_unused]] auto* kept = app.release();
  } catch (const std::exception& e) {
    std::cerr << "error while running the application: " << e.what() << std::endl;
    std::exit(1);
  }
  std::exit(status);
}

}  // namespace tessavolta
