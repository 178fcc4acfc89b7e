/*
 * Runs the host's own commands without a real window. call() looks up a handler of the core plugin
 * by name, gives it a RecordingHost to act on, and turns the GLib main loop until the answer
 * arrives. Tests then compare both sides of a command: what the page is told and what the host was
 * asked to do.
 */
#include "platform/plugins/core_plugin.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

#include "platform/bridge.h"

namespace tessavolta::platform {
namespace {

using nlohmann::json;

// A host that records what the host's own commands asked of it.
class RecordingHost final : public PluginHost {
 public:
  // The identity commands must return these values, which shows that they read the host's
  // configuration.
  RecordingHost() {
    config_.product_name = "Tessavolta";
    config_.version = "1.2.3";
    config_.identifier = "com.tessavolta.app";
  }
  void emit(const std::string& event, const json& payload) override { emitted.emplace_back(event, payload); }
  std::filesystem::path data_dir() const override { return {}; }
  // There is no GTK window here, so the commands under test have to cope with null.
  GtkWindow* main_window() const override { return nullptr; }
  bool automation() const override { return false; }
  FileGrants& file_grants() override { return grants_; }
  const AssetScope& asset_scope() const override { return scope_; }
  const AppConfig& config() const override { return config_; }
  void listen(const std::string& event, std::int64_t id) override { listened.emplace_back(event, id); }
  void unlisten(const std::string& event, std::int64_t id) override { unlistened.emplace_back(event, id); }
  // Closing and destroying are only counted, so a test can go on and run further commands on the
  // same host.
  void request_close() override { ++close_requests; }
  void destroy_window() override { ++destroyed; }

  // Public so that tests can read them; entries stay in the order in which the commands made them.
  std::vector<std::pair<std::string, json>> emitted;
  std::vector<std::pair<std::string, std::int64_t>> listened;
  std::vector<std::pair<std::string, std::int64_t>> unlistened;
  int close_requests = 0;
  int destroyed = 0;

 private:
  AppConfig config_;
  FileGrants grants_;
  AssetScope scope_;
};

// An answer sets exactly one of the two. Both stay empty when none arrived, so a check of either
// value or error then fails.
struct Answer {
  std::optional<json> value;
  std::optional<std::string> error;
};

// Runs one command as the bridge would and waits for its answer, which
// reaches the main thread through its queue.
Answer call(RecordingHost& host, const std::string& name, json args) {
  // Commands are made anew for each call, so what has to last from one call to the next is kept in
  // the host.
  std::map<std::string, PluginCommand> commands;
  for (auto& command : make_core_plugin()->commands(host)) commands.emplace(command.name, std::move(command));
  Answer answer;
  bool answered = false;
  CallEnds ends{[&](std::optional<std::string> text, std::string error) {
                  answered = true;
                  if (text) {
                    // The reply wraps the value together with the channel counts; tests here need
                    // the value alone.
                    answer.value = json::parse(*text).at("value");
                  } else {
                    answer.error = error;
                  }
                },
                [](std::string) {}};
  // at() throws for a name the plugin does not offer, which fails the test at once. The callbacks
  // refer to local variables, so the answer has to be delivered before this function returns.
  commands.at(name).handler(make_command_call(name, std::move(args), std::move(ends)));
  // Bounded and without blocking, so a command that never answers cannot hang the test.
  for (int i = 0; i < 100000 && !answered; ++i) g_main_context_iteration(nullptr, FALSE);
  // Runs whatever is still queued behind the answer, so its effect on the host is visible to the
  // test.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return answer;
}

TEST(CorePlugin, OffersTheHostsOwnCommands) {
  RecordingHost host;
  std::vector<std::string> names;
  for (const auto& command : make_core_plugin()->commands(host)) names.push_back(command.name);
  // The order is part of the check, so a command that is added, dropped or moved fails here.
  EXPECT_EQ(names,
            (std::vector<std::string>{"app:version", "app:name", "app:identifier", "app:platform_version",
                                      "app:supports_multiple_windows", "event:listen", "event:unlisten", "event:emit",
                                      "event:emit_to", "window:close", "window:destroy", "window:title"}));
}

TEST(CorePlugin, AnswersTheApplicationsIdentity) {
  RecordingHost host;
  EXPECT_EQ(call(host, "app:version", json::object()).value, json("1.2.3"));
  EXPECT_EQ(call(host, "app:name", json::object()).value, json("Tessavolta"));
  EXPECT_EQ(call(host, "app:identifier", json::object()).value, json("com.tessavolta.app"));
  EXPECT_EQ(call(host, "app:supports_multiple_windows", json::object()).value, json(false));
  auto version = call(host, "app:platform_version", json::object()).value;
  // Ends the test before the next line would read an empty optional or a value that is not text.
  ASSERT_TRUE(version && version->is_string());
  // The whole string must match, so a suffix as in "1.2.3-rc" would fail.
  EXPECT_TRUE(std::regex_match(version->get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)"))) << *version;
}

// One refusal: `name` becomes part of the test's name, so it must be unique and made of letters
// and digits; `args` is JSON text.
struct RefusalCase {
  const char* name;
  const char* command;
  const char* args;
  const char* error;
};

class CorePluginRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(CorePluginRefuses, ArgumentsItCannotUse) {
  RecordingHost host;
  Answer answer = call(host, GetParam().command, json::parse(GetParam().args));
  EXPECT_FALSE(answer.value);
  EXPECT_EQ(answer.error, GetParam().error);
  // A refused command must leave no trace in the host, so arguments are checked before anything is
  // done with them.
  EXPECT_TRUE(host.listened.empty() && host.unlistened.empty() && host.emitted.empty());
}

// The cases cover a missing argument and one of the wrong type. The id 1.5 must be refused, not
// cut down to 1, which would name a different listener.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorePluginRefuses,
    testing::Values(RefusalCase{"ListenWithoutEvent", "event:listen", R"({"id": 1})",
                                "event:listen needs an event name and a listener id"},
                    RefusalCase{"ListenWithoutId", "event:listen", R"({"event": "e"})",
                                "event:listen needs an event name and a listener id"},
                    RefusalCase{"ListenWithAFractionalId", "event:listen", R"({"event": "e", "id": 1.5})",
                                "event:listen needs an event name and a listener id"},
                    RefusalCase{"UnlistenWithANumberForEvent", "event:unlisten", R"({"event": 3, "id": 1})",
                                "event:unlisten needs an event name and a listener id"},
                    RefusalCase{"EmitWithoutEvent", "event:emit", R"({"payload": 1})",
                                "event:emit needs an event name"},
                    RefusalCase{"EmitToWithoutEvent", "event:emit_to", R"({"target": "main"})",
                                "event:emit_to needs an event name"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(CorePlugin, KeepsThePagesListenerTable) {
  RecordingHost host;
  // Success is answered with null; the event and the id go to the host unchanged.
  EXPECT_EQ(call(host, "event:listen", {{"event", "e"}, {"id", 4}}).value, json(nullptr));
  EXPECT_EQ(call(host, "event:unlisten", {{"event", "e"}, {"id", 4}}).value, json(nullptr));
  // One entry in each list also shows that neither command set off the other.
  EXPECT_EQ(host.listened, (std::vector<std::pair<std::string, std::int64_t>>{{"e", 4}}));
  EXPECT_EQ(host.unlistened, (std::vector<std::pair<std::string, std::int64_t>>{{"e", 4}}));
}

TEST(CorePlugin, EmitsToTheMainWindowOnly) {
  RecordingHost host;
  EXPECT_EQ(call(host, "event:emit", {{"event", "a"}, {"payload", {{"n", 1}}}}).value, json(nullptr));
  EXPECT_EQ(call(host, "event:emit_to", {{"event", "b"}, {"target", "main"}}).value, json(nullptr));
  // Another target is answered with null like a success, but nothing is emitted: three calls leave
  // two events.
  EXPECT_EQ(call(host, "event:emit_to", {{"event", "c"}, {"target", "other"}}).value, json(nullptr));
  ASSERT_EQ(host.emitted.size(), 2u);
  EXPECT_EQ(host.emitted[0], (std::pair<std::string, json>{"a", {{"n", 1}}}));
  // No payload was given for "b", so the event carries null.
  EXPECT_EQ(host.emitted[1], (std::pair<std::string, json>{"b", nullptr}));
}

TEST(CorePlugin, ClosesAndDestroysTheWindowAfterAnswering) {
  RecordingHost host;
  EXPECT_EQ(call(host, "window:close", json::object()).value, json(nullptr));
  EXPECT_EQ(host.close_requests, 1);
  // Closing only asks the host, which may still decide; it must not destroy the window by itself.
  EXPECT_EQ(host.destroyed, 0);
  EXPECT_EQ(call(host, "window:destroy", json::object()).value, json(nullptr));
  EXPECT_EQ(host.destroyed, 1);
  // Without a main window the title is null and not an error.
  EXPECT_EQ(call(host, "window:title", json::object()).value, json(nullptr));
}

}  // namespace
}  // namespace tessavolta::platform
