/*
 * Checks the texts sent back to the page: encode_reply() joins the value and the channel counts in
 * one JSON object, or returns nothing for a value JSON cannot carry. Refusal messages are pinned
 * word for word.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/bridge.h"

namespace tessavolta::platform {
namespace {

using nlohmann::json;

TEST(BridgeReply, CarriesTheValueAndTheChannelCounts) {
  EXPECT_EQ(encode_reply(json{{"status", "ok"}}, {}), R"({"channels":{},"value":{"status":"ok"}})");
  EXPECT_EQ(encode_reply(nullptr, {{3, 12}}), R"({"channels":{"3":12},"value":null})");
}

TEST(BridgeReply, RefusesWhatJsonCannotCarry) {
  EXPECT_EQ(encode_reply(json("bad \xff text"), {}), std::nullopt);
  // By default the JSON library writes NaN and infinity as null, which would silently change the
  // value.
  EXPECT_EQ(encode_reply(json{{"x", std::numeric_limits<double>::quiet_NaN()}}, {}), std::nullopt);
  EXPECT_EQ(encode_reply(json::array({1.0, std::numeric_limits<double>::infinity()}), {}), std::nullopt);
}

TEST(BridgeMessages, NameWhatWasRefused) {
  EXPECT_EQ(unknown_command_message("nope"), "Unknown command: nope");
  EXPECT_EQ(not_granted_message("fs:x", "main"), "Command fs:x is not allowed in window \"main\"");
  EXPECT_EQ(not_available_message("tray:new"), "Command tray:new is not available yet");
}

}  // namespace
}  // namespace tessavolta::platform
