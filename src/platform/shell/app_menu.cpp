/*
 * Builds the menu bar at start-up with the update item in its first submenu, and later turns a
 * choice of that item into an event for the page. One constant supplies both the action name and
 * the id tested on a choice, which keeps them in step.
 */
#include "platform/shell/app_menu.h"

#include <gio/gio.h>

#include "platform/app.h"
#include "platform/menu.h"

namespace tessavolta {

bool insert_check_for_updates(GMenu* menubar) {
  if (g_menu_model_get_n_items(G_MENU_MODEL(menubar)) == 0) return false;
  GMenuModel* first = g_menu_model_get_item_link(G_MENU_MODEL(menubar), 0, G_MENU_LINK_SUBMENU);
  if (!first) return false;
  bool placed = false;
  // Items can be inserted into a GMenu, but not into other kinds of menu model.
  if (G_IS_MENU(first)) {
    std::string action = std::string("app.") + kCheckForUpdatesId;
    GMenuItem* item = g_menu_item_new(kCheckForUpdatesText, action.c_str());
    int position = g_menu_model_get_n_items(first) >= 1 ? 1 : 0;
    g_menu_insert_item(G_MENU(first), position, item);
    g_object_unref(item);
    placed = true;
  }
  // The link lookup handed over a reference, which is due back on both paths.
  g_object_unref(first);
  return placed;
}

std::optional<std::string> register_app_menu(platform::App& app) {
  GMenu* menubar = platform::standard_menubar(app.context().config.product_name);
  if (!menubar) return "the standard menu bar could not be built";
  app.set_menu_item_enabled(kCheckForUpdatesId, true);
  app.set_menu_item_accel(kCheckForUpdatesId, "");
  // The answer is not needed: a menu bar without the item is still installed.
  insert_check_for_updates(menubar);
  app.set_menubar(menubar);
  g_object_unref(menubar);
  return std::nullopt;
}

void handle_menu_event(platform::App& app, const platform::MenuEvent& event) {
  if (event.id == kCheckForUpdatesId) app.emit(kUpdateMenuRequestedEvent, nullptr);
}

}  // namespace tessavolta
