#pragma once
// The bridge between the page and the native side. The page calls commands by
// name with a JSON object of arguments; each call is answered once, with JSON
// or with a rejection message. Platform commands ("<facility>:<command>") are
// checked against the window's grant table and run by their plug-in; the
// system's own commands (plain names) go to the system dispatcher. Calls run
// off the GTK main thread unless a command asks for it; answers, progress
// messages and events reach the page through the main thread, in order.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_call.h"
#include "platform/access/grants.h"
#include "platform/plugin.h"

// The library's own forward declarations, spelled as its headers spell them.
// NOLINTBEGIN(modernize-use-using,bugprone-reserved-identifier)
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
// NOLINTEND(modernize-use-using,bugprone-reserved-identifier)

namespace asio {
class thread_pool;
}

namespace tessavolta::platform {

// The name of the page's message handler (window.webkit.messageHandlers.NAME).
inline constexpr const char* kMessageHandlerName = "tessavolta";
// How a channel travels inside the arguments: {"__tessavoltaChannel": id}.
inline constexpr const char* kChannelKey = "__tessavoltaChannel";

class Bridge {
 public:
  using SystemDispatcher = std::function<bool(CommandCall)>;

  // `check_paths` goes with every call of a system command: the page may
  // have those commands use only the paths it lets through.
  Bridge(const GrantTable& grants, std::string window_label, std::string app_origin, SystemDispatcher dispatcher,
         PathCheck check_paths);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers a platform command; a later registration of a name replaces
  // the earlier one.
  void add_command(PluginCommand command);
  bool has_command(std::string_view name) const;

  // Starts serving the view's page. Main thread.
  void attach(WebKitWebView* view, WebKitUserContentManager* content);

  // Sends an event to every listener of it in the page. Any thread.
  void emit(const std::string& event, const nlohmann::json& payload);

  // The page's listener table. Main thread.
  void listen(const std::string& event, std::int64_t id);
  void unlisten(const std::string& event, std::int64_t id);
  bool has_listener(std::string_view event) const;

  // A new document replaced the old one: its listeners and channels are gone.
  void page_changed();

  // Hands a message to the page of `generation`, if it is still shown. Main thread.
  void deliver(std::uint64_t generation, const std::string& text);

 private:
  static int on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, void* self);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void route(CommandCall call);

  const GrantTable& grants_;
  std::string window_label_;
  std::string app_origin_;
  SystemDispatcher dispatcher_;
  PathCheck check_paths_;
  std::map<std::string, PluginCommand, std::less<>> commands_;
  std::map<std::string, std::set<std::int64_t>, std::less<>> listeners_;
  WebKitWebView* view_ = nullptr;
  std::uint64_t generation_ = 1;
  std::unique_ptr<asio::thread_pool> pool_;
};

// Where a call's answer and its progress messages go. Both run on the main
// thread, in the order they were produced.
struct CallEnds {
  // The reply text (value and channel counts) or, without one, the rejection.
  std::function<void(std::optional<std::string> reply_text, std::string error)> finish;
  // One progress message: {"kind":"channel","id","index","message"}.
  std::function<void(std::string message_text)> deliver;
};

// A call as the handlers see it, answered through `ends`. A call dropped
// without an answer is rejected.
CommandCall make_command_call(std::string name, nlohmann::json args, CallEnds ends);

// Rejection texts, shared with the tests.
std::string unknown_command_message(std::string_view name);
std::string not_granted_message(std::string_view name, std::string_view window);
std::string not_available_message(std::string_view name);

// The reply text the page receives, or nothing when the value cannot be
// sent as JSON (invalid UTF-8 text, a non-finite number).
std::optional<std::string> encode_reply(const nlohmann::json& value,
                                        const std::map<std::int64_t, std::uint64_t>& channel_counts);

}  // namespace tessavolta::platform
