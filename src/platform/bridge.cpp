/*
 * Carries command calls from the page to their handlers, and answers, progress messages and events
 * back. handle_message checks the sender and the text, make_command_call ties the call to a shared
 * PendingCall, and route passes it to the system dispatcher or to a granted platform command.
 * Handlers may answer from other threads; PendingCall's mutex puts their results in order before
 * they go to the main queue. The listener table, the view and the generation number have no lock
 * and belong to the main thread. Tasks posted there hold a bare pointer to the bridge, so it must
 * outlive them.
 */
#include "platform/bridge.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <webkit2/webkit2.h>

#include "platform/main_queue.h"
#include "wire/message_limits.h"

namespace tessavolta::platform {

using nlohmann::json;

std::string unknown_command_message(std::string_view name) { return "Unknown command: " + std::string(name); }

std::string not_granted_message(std::string_view name, std::string_view window) {
  return "Command " + std::string(name) + " is not allowed in window \"" + std::string(window) + "\"";
}

std::string not_available_message(std::string_view name) {
  return "Command " + std::string(name) + " is not available yet";
}

namespace {

// The JSON library writes NaN and infinity as null without an error, so they have to be found
// before dumping.
bool all_finite(const json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (!all_finite(item)) return false;
    }
  }
  return true;
}

// The strict handler throws on invalid UTF-8 where the others would replace or skip bytes; the
// caller sees nullopt.
std::optional<std::string> dump_strict(const json& value) {
  if (!all_finite(value)) return std::nullopt;
  try {
    return value.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// A channel is an object with the key as its only member and an integer id: {"progress":
// {"__tessavoltaChannel": 7}} adds 7. With a second member beside the key it counts as ordinary
// data and is searched further.
void collect_channel_ids(const json& value, std::set<std::int64_t>& out) {
  if (value.is_object()) {
    if (value.size() == 1 && value.contains(kChannelKey) && value.at(kChannelKey).is_number_integer()) {
      out.insert(value.at(kChannelKey).get<std::int64_t>());
      return;
    }
    for (const auto& [_, item] : value.items()) collect_channel_ids(item, out);
  } else if (value.is_array()) {
    for (const auto& item : value) collect_channel_ids(item, out);
  }
}

}  // namespace

// JSON object keys are text, so ids are converted: the value 5 after three messages on channel 7
// gives {"channels":{"7":3},"value":5}.
std::optional<std::string> encode_reply(const json& value, const std::map<std::int64_t, std::uint64_t>& counts) {
  json channels = json::object();
  for (const auto& [id, count] : counts) channels[std::to_string(id)] = count;
  return dump_strict(json{{"value", value}, {"channels", channels}});
}

namespace {

// One call waiting for its answer. Answering, and every progress message
// counted before it, happen under `mutex`, and each posts to the main queue
// while holding it: so the page sees all messages of a call before its reply.
struct PendingCall {
  std::string name;
  CallEnds ends;
  // Filled before the call is handed out and only read afterwards, so it is used without the
  // mutex.
  std::set<std::int64_t> channel_ids;

  std::mutex mutex;
  bool answered = false;
  // Messages sent so far per channel, which is also the index of the next one.
  std::map<std::int64_t, std::uint64_t> sent;

  // Runs when the last copy of resolve and reject is gone. No lock is needed: a channel's weak
  // pointer can no longer reach the call.
  ~PendingCall() {
    if (!answered) finish_locked(std::nullopt, "Command " + name + " ended without an answer");
  }

  void answer(const json& value) {
    std::lock_guard lock(mutex);
    if (answered) return;
    // Encoded under the lock, so the counts cover exactly the messages queued before this reply.
    auto text = encode_reply(value, sent);
    if (!text) {
      finish_locked(std::nullopt, "The reply of " + name + " cannot be sent as JSON");
    } else {
      finish_locked(std::move(text), {});
    }
  }

  void fail(std::string message) {
    std::lock_guard lock(mutex);
    if (answered) return;
    finish_locked(std::nullopt, std::move(message));
  }

  // The caller holds `mutex`, except the destructor, which has no rivals. Setting `answered` first
  // and moving `finish` out make the first answer the only one.
  void finish_locked(std::optional<std::string> text, std::string error) {
    answered = true;
    post_to_main([finish = std::move(ends.finish), text = std::move(text), error = std::move(error)]() mutable {
      if (finish) finish(std::move(text), std::move(error));
    });
  }

  bool send_locked(std::int64_t id, const json& message) {
    if (answered) return false;
    // A new channel starts at 0. The index advances only once the message is encoded, so a message
    // that cannot be sent leaves no gap: two good ones get 0 and 1, and the reply then reports 2.
    std::uint64_t& index = sent[id];
    auto text = dump_strict(json{{"kind", "channel"}, {"id", id}, {"index", index}, {"message", message}});
    if (!text) return false;
    ++index;
    post_to_main([deliver = ends.deliver, text = std::move(*text)]() mutable {
      if (deliver) deliver(std::move(text));
    });
    return true;
  }
};

class CallChannel final : public ProgressChannel {
 public:
  CallChannel(std::weak_ptr<PendingCall> call, std::int64_t id) : call_(std::move(call)), id_(id) {}

  bool send(const json& message) override {
    auto call = call_.lock();
    if (!call) return false;
    // Declared after `call` so that it unlocks first: if `call` is the last reference, the mutex
    // is destroyed only after its release.
    std::lock_guard lock(call->mutex);
    return call->send_locked(id_, message);
  }

 private:
  // Weak, so a handler that keeps the channel but drops the call still causes the rejection and
  // does not leave the page waiting.
  std::weak_ptr<PendingCall> call_;
  std::int64_t id_;
};

}  // namespace

CommandCall make_command_call(std::string name, json args, CallEnds ends) {
  auto pending = std::make_shared<PendingCall>();
  pending->name = name;
  pending->ends = std::move(ends);
  // Must come before `args` is moved into the call below.
  collect_channel_ids(args, pending->channel_ids);

  CommandCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  std::weak_ptr<PendingCall> weak = pending;
  call.open_channel = [weak](const json& v) -> std::shared_ptr<ProgressChannel> {
    auto p = weak.lock();
    if (!p || !v.is_object() || v.size() != 1 || !v.contains(kChannelKey) || !v.at(kChannelKey).is_number_integer()) {
      return nullptr;
    }
    auto id = v.at(kChannelKey).get<std::int64_t>();
    // Only ids that arrived in this call's arguments can be opened; another id yields null.
    if (!p->channel_ids.contains(id)) return nullptr;
    return std::make_shared<CallChannel>(weak, id);
  };
  // These two closures own the pending call, while open_channel holds it weakly; the call lives as
  // long as either one is kept.
  call.resolve = [pending](json reply_value) { pending->answer(reply_value); };
  call.reject = [pending](std::string reason) { pending->fail(std::move(reason)); };
  return call;
}

// The grant table is kept by reference and must outlive the bridge. hardware_concurrency may
// answer 0, so the pool has at least 4 threads: 0 or 2 cores give 4, 16 give 16.
Bridge::Bridge(const GrantTable& grants, std::string window_label, std::string app_origin, SystemDispatcher dispatcher,
               PathCheck check_paths)
    : grants_(grants),
      window_label_(std::move(window_label)),
      app_origin_(std::move(app_origin)),
      dispatcher_(std::move(dispatcher)),
      check_paths_(std::move(check_paths)),
      pool_(std::make_unique<asio::thread_pool>(std::max(4u, std::thread::hardware_concurrency()))) {}

// stop abandons tasks not yet started and join waits for those running, so a handler that does not
// return holds up destruction.
Bridge::~Bridge() {
  pool_->stop();
  pool_->join();
}

void Bridge::add_command(PluginCommand command) {
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

bool Bridge::has_command(std::string_view name) const { return commands_.find(name) != commands_.end(); }

void Bridge::attach(WebKitWebView* view, WebKitUserContentManager* content) {
  view_ = view;
  std::string signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
  // Connected before the handler name is registered, so that no early message from the page is
  // missed.
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&Bridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName, nullptr);
}

int Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, void* self) {
  static_cast<Bridge*>(self)->handle_message(value, reply);
  // TRUE tells WebKit that the reply is taken care of here, even if it comes later.
  return TRUE;
}

void Bridge::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The reply object belongs to the main thread; so does everything below.
  CallEnds ends;
  // The answer comes after this function has returned, so the reply and its context are referenced
  // here and released at the end of the closure. It must therefore run exactly once, which
  // PendingCall ensures.
  ends.finish = [reply = webkit_script_message_reply_ref(reply),
                 context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))](std::optional<std::string> text,
                                                                                    std::string error) {
    if (text) {
      JSCValue* answer = jsc_value_new_string(context, text->c_str());
      webkit_script_message_reply_return_value(reply, answer);
      g_object_unref(answer);
    } else {
      webkit_script_message_reply_return_error_message(reply, error.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  // Bound to the page that made the call: progress that arrives after a page change is dropped by
  // deliver.
  ends.deliver = [this, generation = generation_](std::string text) { deliver(generation, text); };

  // Going through a PendingCall gives refusals the same single, queued answer and release as other
  // calls. It moves `ends` away, so the caller must return at once.
  auto refuse = [&ends](std::string message) {
    make_command_call("(unnamed)", json::object(), std::move(ends)).reject(std::move(message));
  };
  // Only the app's own page, loaded from its own scheme, may call anything:
  // every navigation elsewhere is refused, so its document is our page.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  // The added slash ends the host part, so a host that merely begins with the same letters does
  // not match.
  if (!uri || !std::string_view(uri).starts_with(app_origin_ + "/")) {
    return refuse("Commands are accepted only from the app's own page");
  }
  if (!jsc_value_is_string(value)) return refuse("A command call must be sent as JSON text");
  char* raw = jsc_value_to_string(value);
  const std::string_view text(raw, std::strlen(raw));
  // Before anything walks it: the channel search, a copy, an error text.
  if (auto refusal = message_text_refusal(text)) {
    g_free(raw);
    return refuse("A command call " + *refusal + " is refused");
  }
  json message = json::parse(text, nullptr, false);
  // `text` is a view of `raw`, so it can be freed only after parsing has copied what is needed.
  g_free(raw);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message.at("cmd").is_string()) {
    return refuse("A command call could not be decoded");
  }
  std::string name = message.at("cmd").get<std::string>();
  // Missing arguments mean an empty object, but an explicit null is refused below.
  json args = message.contains("args") ? message.at("args") : json::object();
  if (!args.is_object()) return refuse("The arguments of " + name + " are not a JSON object");
  route(make_command_call(std::move(name), std::move(args), std::move(ends)));
}

void Bridge::route(CommandCall call) {
  const std::string name = call.name;
  // Copied before `call` is moved into a task, so a handler that throws can still be answered for.
  // If it had already answered, this rejection is ignored.
  auto reject = call.reject;
  // The colon decides: "app:version" needs a grant and a registered handler, while a plain name
  // goes to the dispatcher with the path check attached.
  if (name.find(':') == std::string::npos) {
    call.check_path = check_paths_;
    asio::post(*pool_, [dispatcher = dispatcher_, call = std::move(call), reject, name]() mutable {
      bool taken = false;
      try {
        taken = dispatcher && dispatcher(std::move(call));
      } catch (const std::exception& e) {
        reject(name + " failed: " + e.what());
        return;
      }
      // `reject` has kept the call open even if the dispatcher dropped it, so the page gets this
      // text and not "ended without an answer".
      if (!taken) reject(unknown_command_message(name));
    });
    return;
  }
  if (!grants_.allows(window_label_, name)) {
    reject(not_granted_message(name, window_label_));
    return;
  }
  auto it = commands_.find(name);
  if (it == commands_.end() || !it->second.handler) {
    reject(not_available_message(name));
    return;
  }
  // The handler is copied, so the pool thread does not touch `commands_` and a later registration
  // does not affect this run.
  auto run = [handler = it->second.handler, call = std::move(call), reject, name]() mutable {
    try {
      handler(std::move(call));
    } catch (const std::exception& e) {
      reject(name + " failed: " + e.what());
    }
  };
  if (it->second.run_on == RunOn::Main) {
    post_to_main(std::move(run));
  } else {
    asio::post(*pool_, std::move(run));
  }
}

// Encoding happens on the caller's thread; listeners and generation are read in the posted task
// because they belong to the main thread. A payload that cannot be encoded drops the event.
void Bridge::emit(const std::string& event, const json& payload) {
  auto text = dump_strict(json{{"kind", "event"}, {"event", event}, {"payload", payload}});
  if (!text) return;
  post_to_main([this, event, text = std::move(*text)] {
    if (has_listener(event)) deliver(generation_, text);
  });
}

// Ids form a set, so adding one twice still takes a single unlisten to remove.
void Bridge::listen(const std::string& event, std::int64_t id) { listeners_[event].insert(id); }

void Bridge::unlisten(const std::string& event, std::int64_t id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  if (it->second.empty()) listeners_.erase(it);
}

bool Bridge::has_listener(std::string_view event) const {
  auto it = listeners_.find(event);
  return it != listeners_.end() && !it->second.empty();
}

// Progress from a call made in generation 1 no longer matches once this sets 2. Replies are not
// filtered this way, as they go through their own reply object.
void Bridge::page_changed() {
  ++generation_;
  listeners_.clear();
}

void Bridge::deliver(std::uint64_t generation, const std::string& text) {
  if (generation != generation_ || !view_) return;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "m", "s", text.c_str());
  // The text is passed as the argument `m` and not pasted into the script, so it needs no quoting.
  // The script does nothing while the page has no receiver.
  webkit_web_view_call_async_javascript_function(view_, "window.__tessavolta && window.__tessavolta.receive(m);", -1,
                                                 g_variant_dict_end(&dict), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

}  // namespace tessavolta::platform
