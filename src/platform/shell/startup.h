#pragma once
// Start-up of the application.

#include <optional>
#include <string>

namespace tessavolta::platform {
class App;
}

namespace tessavolta {

// Assembles the application, builds its context on a thread of its own, opens
// the window and runs the event loop until it ends; then ends the process.
// Every start-up failure is fatal.
[[noreturn]] void run(int argc, char** argv);

// The start-up hook: installs the menu listener, then the menu.
std::optional<std::string> setup_app(platform::App& app);

}  // namespace tessavolta
