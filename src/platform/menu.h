#pragma once
// The menu bar of the application: the standard one the platform builds, and
// how a chosen item is reported. Every item names an action "app.ID"; choosing
// it reports the ID to the menu listener, then the platform performs what a
// standard item does (About, Quit, Copy, …).

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/app_config.h"

// The library's own forward declarations, spelled as its headers spell them.
// NOLINTBEGIN(modernize-use-using,bugprone-reserved-identifier)
typedef struct _GMenu GMenu;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GSimpleAction GSimpleAction;
typedef struct _GVariant GVariant;
// NOLINTEND(modernize-use-using,bugprone-reserved-identifier)

namespace tessavolta::platform {

struct MenuEvent {
  std::string id;
};

// A fresh standard menu bar: the application's own submenu (titled with its
// name: About, Quit), then File, Edit, View and Window.
GMenu* standard_menubar(std::string_view app_name);

// A menu item whose chosen ID is `id`; `accel` may be empty.
struct MenuItemSpec {
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accel;
};

// The actions behind a menu bar: one action "app.ID" for each of its items,
// enabled unless declared otherwise, with the declared shortcut or else the
// standard one (Quit, Close Window, Full Screen). Main thread.
class MenuActions {
 public:
  using Chosen = std::function<void(const std::string& id)>;
  explicit MenuActions(Chosen chosen);
  MenuActions(const MenuActions&) = delete;
  MenuActions& operator=(const MenuActions&) = delete;

  // Declarations for items of the next menu bar installed.
  void set_enabled(const std::string& id, bool enabled);
  void set_accel(const std::string& id, const std::string& accel);

  // Installs `menubar` as the application's menu (replacing the one before)
  // and creates an action for every item's "app.ID".
  void install(GtkApplication* app, GMenu* menubar);

 private:
  static void on_activate(GSimpleAction* action, GVariant* parameter, void* self);

  Chosen chosen_;
  std::map<std::string, bool> enabled_;
  std::map<std::string, std::string> accel_;
  std::set<std::string> actions_;
};

// What a standard item acts on. The window and the view are null once the
// window is gone.
struct StandardItemTarget {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  const AppConfig& about;  // name, version and description for "About"
  std::function<void()> request_close;
};

// What a standard item does: About shows the about box, Quit and Close Window
// ask the window to close, the Edit items run the view's editing commands,
// Full Screen, Minimize and Zoom change the window. Other IDs do nothing.
void perform_standard_item(const std::string& id, const StandardItemTarget& target);

}  // namespace tessavolta::platform
