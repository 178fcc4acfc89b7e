#include "platform/menu.h"

#include <gio/gio.h>

namespace tessavolta::platform {
namespace {

void add(GMenu* menu, const char* label, const char* id) {
  std::string action = std::string("app.") + id;
  g_menu_append(menu, label, action.c_str());
}

GMenu* submenu(GMenu* bar, const char* label) {
  GMenu* menu = g_menu_new();
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu));
  g_object_unref(menu);
  return menu;
}

}  // namespace

GMenu* standard_menubar(std::string_view app_name) {
  GMenu* bar = g_menu_new();
  std::string name(app_name);

  GMenu* app = submenu(bar, name.c_str());
  add(app, ("About " + name).c_str(), "about");
  GMenu* quit = g_menu_new();
  add(quit, ("Quit " + name).c_str(), "quit");
  g_menu_append_section(app, nullptr, G_MENU_MODEL(quit));
  g_object_unref(quit);

  GMenu* file = submenu(bar, "File");
  add(file, "Close Window", "close-window");

  GMenu* edit = submenu(bar, "Edit");
  GMenu* history = g_menu_new();
  add(history, "Undo", "undo");
  add(history, "Redo", "redo");
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(history));
  g_object_unref(history);
  GMenu* clipboard = g_menu_new();
  add(clipboard, "Cut", "cut");
  add(clipboard, "Copy", "copy");
  add(clipboard, "Paste", "paste");
  add(clipboard, "Select All", "select-all");
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(clipboard));
  g_object_unref(clipboard);

  GMenu* view = submenu(bar, "View");
  add(view, "Toggle Full Screen", "fullscreen");

  GMenu* window = submenu(bar, "Window");
  add(window, "Minimize", "minimize");
  add(window, "Zoom", "zoom");
  return bar;
}

}  // namespace tessavolta::platform
