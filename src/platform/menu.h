#pragma once
// The menu bar of the application: the standard one the platform builds, and
// how a chosen item is reported. Every item names an action "app.ID"; choosing
// it reports the ID to the menu listener, then the platform performs what a
// standard item does (About, Quit, Copy, …).

#include <string>
#include <string_view>

typedef struct _GMenu GMenu;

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

}  // namespace tessavolta::platform
