/*
 * Builds menu bars with GIO and reads them back to see where insert_check_for_updates puts its
 * item, and when it returns false without adding one.
 */
#include "platform/shell/app_menu.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/menu.h"

namespace tessavolta {
namespace {

// An attribute that is absent or not a string gives an empty string, so a check against "" cannot
// tell absent from empty. GIO hands over a newly allocated copy, freed here once out holds the
// text.
std::string attribute(GMenuModel* model, int index, const char* name) {
  gchar* value = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
  std::string out = value;
  g_free(value);
  return out;
}

TEST(AppMenu, CheckForUpdatesFollowsAboutInTheAppSubmenu) {
  GMenu* bar = platform::standard_menubar("Tessavolta");
  ASSERT_TRUE(insert_check_for_updates(bar));
  GMenuModel* model = G_MENU_MODEL(bar);
  EXPECT_EQ(attribute(model, 0, G_MENU_ATTRIBUTE_LABEL), "Tessavolta");
  // The link comes back as a new reference, released at the end of the test.
  GMenuModel* app = g_menu_model_get_item_link(model, 0, G_MENU_LINK_SUBMENU);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(attribute(app, 0, G_MENU_ATTRIBUTE_LABEL), "About Tessavolta");
  EXPECT_EQ(attribute(app, 1, G_MENU_ATTRIBUTE_LABEL), "Check for Updates\u2026");
  EXPECT_EQ(attribute(app, 1, G_MENU_ATTRIBUTE_ACTION), "app.check-for-updates");
  EXPECT_EQ(attribute(app, 1, "accel"), "");
  std::vector<std::string> tops;
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) tops.push_back(attribute(model, i, G_MENU_ATTRIBUTE_LABEL));
  EXPECT_EQ(tops, (std::vector<std::string>{"Tessavolta", "File", "Edit", "View", "Window"}));
  g_object_unref(app);
  g_object_unref(bar);
}

TEST(AppMenu, APlainFirstEntryOrAnEmptyBarGetsNoItem) {
  GMenu* bar = g_menu_new();
  EXPECT_FALSE(insert_check_for_updates(bar));
  g_menu_append(bar, "Plain", "app.plain");
  GMenu* sub = g_menu_new();
  // The bar now has a submenu, but its first entry is a plain item, so the call must return false
  // and leave sub empty.
  g_menu_append_submenu(bar, "Second", G_MENU_MODEL(sub));
  EXPECT_FALSE(insert_check_for_updates(bar));
  EXPECT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(sub)), 0);
  g_object_unref(sub);
  g_object_unref(bar);
}

}  // namespace
}  // namespace tessavolta
