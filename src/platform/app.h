#pragma once
// The desktop application: one GTK window with the web view showing the
// embedded page, the bridge, the local-file origin and the plug-ins. Built
// by `AppBuilder` from the application context, then run on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_call.h"
#include "platform/app_config.h"
#include "platform/launch_options.h"
#include "platform/menu.h"
#include "platform/plugin.h"

// The library's own forward declarations, spelled as its headers spell them.
// NOLINTBEGIN(modernize-use-using,bugprone-reserved-identifier)
typedef struct _GtkApplication GtkApplication;
typedef struct _GMenu GMenu;
// NOLINTEND(modernize-use-using,bugprone-reserved-identifier)

namespace tessavolta::platform {

class App;

// The start-up hook: runs once on the main thread once the event loop runs,
// before the window is created (so the window shows the menu bar it sets).
// An error text aborts start-up.
using SetupHook = std::function<std::optional<std::string>(App&)>;
using MenuListener = std::function<void(App&, const MenuEvent&)>;
using InvokeHandler = std::function<bool(CommandCall)>;

// The event the page gets when the window is asked to close (title bar,
// Quit, "window:close"). A page that listens decides: it calls
// "window:destroy" to close, or nothing to stay open. Without a listener the
// window closes at once.
inline constexpr const char* kCloseRequestedEvent = "window-close-requested";

class App final : public PluginHost {
 public:
  ~App() override;

  // Runs the event loop until the window is gone; answers the exit status.
  int run();

  // PluginHost
  void emit(const std::string& event, const nlohmann::json& payload) override;
  std::filesystem::path data_dir() const override;
  GtkWindow* main_window() const override;
  bool automation() const override { return options_.automation; }
  FileGrants& file_grants() override { return file_grants_; }
  const AssetScope& asset_scope() const override { return *asset_scope_; }
  const AppConfig& config() const override { return context_.config; }
  void listen(const std::string& event, std::int64_t id) override;
  void unlisten(const std::string& event, std::int64_t id) override;
  // Asks the window to close, through the page's close guard when it has one.
  void request_close() override;
  void destroy_window() override;

  const AppContext& context() const { return context_; }
  GtkApplication* gtk_application() const { return gtk_app_; }

  // Menu. Main thread.
  void set_menu_listener(MenuListener listener);
  // Installs `menubar` as the application's menu (replacing the one before)
  // and creates an action for every item's "app.ID".
  void set_menubar(GMenu* menubar);
  // Declares a menu item's action enabled or not (before set_menubar).
  void set_menu_item_enabled(const std::string& id, bool enabled);
  void set_menu_item_accel(const std::string& id, const std::string& accel);

 private:
  friend class AppBuilder;
  App(AppContext context, LaunchOptions options);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  AppContext context_;
  LaunchOptions options_;
  FileGrants file_grants_;
  std::shared_ptr<const AssetScope> asset_scope_;
  GtkApplication* gtk_app_ = nullptr;
};

class AppBuilder {
 public:
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& invoke_handler(InvokeHandler handler);
  // Builds the application: the plug-ins' commands (the host's own first),
  // the bridge, the local-file origin. Throws std::runtime_error when
  // something cannot start.
  std::unique_ptr<App> build(AppContext context, LaunchOptions options);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  InvokeHandler invoke_;
};

}  // namespace tessavolta::platform
