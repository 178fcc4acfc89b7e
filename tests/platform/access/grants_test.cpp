/*
 * Checks the table that decides which window may call which command: GrantTable::parse() reads it
 * from JSON, and allows() looks up a window and a full command name. The embedded table of the
 * main window is pinned by its counts and by sample lookups; small tables written in place cover
 * the deny rule and parse errors.
 */
#include "platform/access/grants.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/app_config.h"

namespace tessavolta::platform {
namespace {

using nlohmann::json;

GrantTable main_grants() { return GrantTable::parse(json::parse(embedded_main_window_grants_json())); }

TEST(MainWindowGrant, Holds156CommandsByFacility) {
  GrantTable grants = main_grants();
  EXPECT_EQ(grants.identifier(), "MainWindowGrant");
  std::map<std::string, int> by_facility;
  // The text before the first colon is the facility, so "fs:read_text_file" adds one to "fs"; a
  // facility met for the first time starts at zero.
  for (const auto& name : grants.commands()) ++by_facility[name.substr(0, name.find(':'))];
  std::map<std::string, int> expected = {{"app", 8},   {"dialog", 3},  {"event", 4},         {"fs", 21},
                                         {"image", 5}, {"menu", 22},   {"notification", 16}, {"opener", 2},
                                         {"path", 8},  {"process", 2}, {"resources", 1},     {"store", 14},
                                         {"tray", 12}, {"updater", 4}, {"webview", 4},       {"window", 30}};
  // Whole maps are compared, so a facility that is new or gone fails as well as a changed count.
  // The counts add up to 156.
  EXPECT_EQ(by_facility, expected);
  EXPECT_EQ(grants.opener_url_scope(), (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(MainWindowGrant, LookupIsExactAndPerWindow) {
  GrantTable grants = main_grants();
  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", "fs:read_text_file", true},
      {"main", "updater:check", true},
      {"main", "window:destroy", true},
      {"main", "dialog:open", true},
      {"other", "fs:read_text_file", false},
      {"main", "fs:read_text", false},
      {"main", "fs:read_text_file ", false},
      {"main", "FS:read_text_file", false},
      {"main", "shell:execute", false},
      {"main", "probe_media", false},
      {"main", "", false},
  };
  // The command must match to the letter: a shorter name, a trailing space or capitals are all
  // refused, as is a granted command asked for by another window.
  for (const auto& c : cases) EXPECT_EQ(grants.allows(c.window, c.command), c.allowed) << c.window << " " << c.command;
}

TEST(GrantTable, DenyWinsOverAllow) {
  auto grants =
      GrantTable::parse(json{{"identifier", "T"}, {"windows", {"main"}}, {"allow", {"a:x", "a:y"}}, {"deny", {"a:y"}}});
  // a:x is only allowed, while a:y is in both lists, so the pair shows that a deny entry takes
  // away just its own command.
  EXPECT_TRUE(grants.allows("main", "a:x"));
  EXPECT_FALSE(grants.allows("main", "a:y"));
}

TEST(GrantTable, RefusesMalformedTables) {
  for (const char* text : {R"([])", R"({"windows":["main"],"allow":[]})", R"({"identifier":"T","allow":[]})",
                           R"({"identifier":"T","windows":["main"],"allow":["no_facility"]})",
                           R"({"identifier":"T","windows":["main"],"allow":[1]})"}) {
    // The texts are valid JSON but, in turn, no object, without identifier, without windows, with
    // a command lacking a facility, and with a number for a command. The JSON library's own
    // exceptions are not std::runtime_error, so its type errors must not escape as they are.
    EXPECT_THROW(GrantTable::parse(json::parse(text)), std::runtime_error) << text;
  }
}

}  // namespace
}  // namespace tessavolta::platform
