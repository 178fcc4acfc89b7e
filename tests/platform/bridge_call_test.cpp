/*
 * Follows a command call to its end: channels opened from its arguments send progress, then the
 * first resolve or reject answers it, and both reach the main thread through the GLib main loop.
 * Page plays the receiving side and records what arrives. Delivery is queued, so a test must pump
 * the loop before it reads those records.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/bridge.h"

namespace tessavolta::platform {
namespace {

using nlohmann::json;

// What reached the main thread, in order: progress messages and the answer.
struct Page {
  std::vector<json> messages;
  std::optional<json> reply;
  std::optional<std::string> error;
  // A count and not a flag, so that a second answer would show.
  int answers = 0;
  bool answered_before_message = false;

  // The callbacks keep a pointer to this Page, so it must outlive the call and whatever is still
  // queued; tests declare it first and pump before it goes.
  CallEnds ends() {
    return CallEnds{[this](std::optional<std::string> text, std::string e) {
                      ++answers;
                      if (text)
                        reply = json::parse(*text);
                      else
                        error = e;
                    },
                    [this](std::string text) {
                      if (answers > 0) answered_before_message = true;
                      messages.push_back(json::parse(text));
                    }};
  }

  void pump_until_answered() {
    // Iterations do not block and their number is bounded, so a lost answer ends in a failed check
    // and not in a test that hangs.
    for (int i = 0; i < 100000 && answers == 0; ++i) g_main_context_iteration(nullptr, FALSE);
    // Empties the queue after the answer, so that a late message or a second answer is recorded
    // too.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

json channel(std::int64_t id) { return json{{kChannelKey, id}}; }

TEST(BridgeCall, ProgressFromManyThreadsArrivesInOrderBeforeTheReply) {
  Page page;
  CommandCall call =
      make_command_call("run_export", {{"request", json::object()}, {"onProgress", channel(7)}}, page.ends());
  // Opened before the call moves into the worker, because the arguments move with it.
  auto progress = call.open_channel(call.args["onProgress"]);
  ASSERT_NE(progress, nullptr);

  std::thread worker([call = std::move(call), progress]() mutable {
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
      senders.emplace_back([progress, t] {
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(progress->send(json{{"from", t}, {"i", i}}));
      });
    }
    // All senders must finish before the call is answered, since messages sent after that are
    // dropped.
    for (auto& s : senders) s.join();
    call.resolve(json{{"status", "ok"}});
    EXPECT_FALSE(progress->send(json{{"late", true}}));  // after the reply: dropped
  });
  worker.join();
  page.pump_until_answered();

  ASSERT_TRUE(page.reply);
  EXPECT_EQ(page.reply->at("value"), (json{{"status", "ok"}}));
  // The reply tells how many messages each channel sent: 4 threads with 50 each make 200.
  EXPECT_EQ(page.reply->at("channels"), (json{{"7", 200}}));
  ASSERT_EQ(page.messages.size(), 200u);
  std::vector<int> next(4, 0);
  for (std::size_t k = 0; k < page.messages.size(); ++k) {
    const json& m = page.messages[k];
    EXPECT_EQ(m.at("kind"), "channel");
    EXPECT_EQ(m.at("id"), 7);
    // The index runs from 0 to 199 across all senders, in the order of arrival.
    EXPECT_EQ(m.at("index"), k);
    int from = m.at("message").at("from");
    // Threads may mix freely, but each one's own numbers must come as 0, 1, 2 and so on.
    EXPECT_EQ(m.at("message").at("i"), next[from]++);  // each sender's own order kept
  }
  EXPECT_FALSE(page.answered_before_message);
  EXPECT_EQ(page.answers, 1);
}

TEST(BridgeCall, OnlyChannelsPassedToTheCallCanBeOpened) {
  Page page;
  // The channel sits one object deeper than the arguments' top level and must still be found.
  CommandCall call = make_command_call("x", {{"nested", {{"c", channel(2)}}}}, page.ends());
  EXPECT_NE(call.open_channel(channel(2)), nullptr);
  EXPECT_EQ(call.open_channel(channel(3)), nullptr);
  // The id must be a number inside a channel object: neither the text "2" nor a bare 2 opens the
  // channel, though 2 was passed.
  EXPECT_EQ(call.open_channel(json{{kChannelKey, "2"}}), nullptr);
  EXPECT_EQ(call.open_channel(json(2)), nullptr);
  call.resolve(nullptr);
  page.pump_until_answered();
}

TEST(BridgeCall, AnsweredOnceAndRejectedWhenDropped) {
  {
    Page page;
    CommandCall call = make_command_call("probe_media", json::object(), page.ends());
    call.reject("first");
    // Later answers are ignored without an error, whichever kind they are.
    call.resolve(json(1));
    call.reject("second");
    page.pump_until_answered();
    EXPECT_EQ(page.error, "first");
    EXPECT_EQ(page.answers, 1);
  }
  {
    Page page;
    // The returned call is destroyed at the end of this statement, and that must reject it, or the
    // page would wait forever.
    make_command_call("probe_media", json::object(), page.ends());  // dropped at once
    page.pump_until_answered();
    EXPECT_EQ(page.error, "Command probe_media ended without an answer");
  }
  {
    Page page;
    CommandCall call = make_command_call("probe_media", json::object(), page.ends());
    // A lone FF byte is not UTF-8, so the value cannot be encoded and the resolve turns into an
    // error.
    call.resolve(json("\xff"));
    page.pump_until_answered();
    EXPECT_EQ(page.error, "The reply of probe_media cannot be sent as JSON");
  }
}

}  // namespace
}  // namespace tessavolta::platform
