#pragma once
// The application menu: the platform's standard menu bar with the app's own
// item "Check for Updates…" directly after "About", which announces itself
// to the page as the event `update-menu-requested`.

#include <optional>
#include <string>

// The library's own forward declarations, spelled as its headers spell them.
// NOLINTBEGIN(modernize-use-using,bugprone-reserved-identifier)
typedef struct _GMenu GMenu;
// NOLINTEND(modernize-use-using,bugprone-reserved-identifier)

namespace tessavolta::platform {
class App;
struct MenuEvent;
}  // namespace tessavolta::platform

namespace tessavolta {

inline constexpr const char* kCheckForUpdatesId = "check-for-updates";
inline constexpr const char* kCheckForUpdatesText = "Check for Updates\u2026";
inline constexpr const char* kUpdateMenuRequestedEvent = "update-menu-requested";

// Puts the item at position 1 of the menu bar's first entry when that entry
// is a submenu; otherwise leaves the menu bar as it is. Answers whether the
// item was placed.
bool insert_check_for_updates(GMenu* menubar);

// Builds the menu bar and installs it. An error text when a step fails
// (nothing is installed then).
std::optional<std::string> register_app_menu(platform::App& app);

// The listener of every chosen menu item.
void handle_menu_event(platform::App& app, const platform::MenuEvent& event);

}  // namespace tessavolta
