#pragma once
// What a plug-in of the desktop host offers to the page, and what the host
// offers to its plug-ins. The bridge looks a platform command up by its full
// name ("<facility>:<command>", e.g. "fs:read_text_file"), checks it against
// the window's grant table, and runs its handler on the thread it asks for.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_call.h"
#include "platform/access/asset_scope.h"
#include "platform/app_config.h"
#include "platform/plugins/file_grants.h"

// The library's own forward declarations, spelled as its headers spell them.
// NOLINTBEGIN(modernize-use-using,bugprone-reserved-identifier)
typedef struct _GtkWindow GtkWindow;
// NOLINTEND(modernize-use-using,bugprone-reserved-identifier)

namespace tessavolta::platform {

enum class RunOn {
  Worker,  // blocking work: file system, hashing, HTTP
  Main,    // anything that touches GTK (dialogs, the window)
};

struct PluginCommand {
  std::string name;  // full name, "<facility>:<command>"
  RunOn run_on = RunOn::Worker;
  std::function<void(CommandCall call)> handler;
};

// Services of the host that plug-ins may use. Every member may be called from
// any thread unless it says otherwise.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // Sends an event to every listener in the page.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  // The application's own data folder (created on first use).
  virtual std::filesystem::path data_dir() const = 0;
  // The main window, for parenting dialogs. Main thread only.
  virtual GtkWindow* main_window() const = 0;
  // Whether the process was started for automation (end-to-end tests).
  virtual bool automation() const = 0;
  // What the user picked in open and save dialogs, shared by the file
  // system, the dialogs and the checks of the page's own commands.
  virtual FileGrants& file_grants() = 0;
  // The folders the page may reach without a pick.
  virtual const AssetScope& asset_scope() const = 0;
  // The application's static configuration (identity, window, policy).
  virtual const AppConfig& config() const = 0;

  // The page's table of event listeners, which `emit` reaches. Main thread.
  virtual void listen(const std::string& event, std::int64_t id) = 0;
  virtual void unlisten(const std::string& event, std::int64_t id) = 0;
  // Asks the window to close, through the page's close guard when it has
  // one; destroys it without asking. Main thread.
  virtual void request_close() = 0;
  virtual void destroy_window() = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  virtual std::vector<PluginCommand> commands(PluginHost& host) = 0;
};

}  // namespace tessavolta::platform
