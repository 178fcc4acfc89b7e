/*
 * Reads a command's arguments by key out of the call's JSON and turns them into typed values. Each
 * reader reaches its key through find_arg, directly or by way of require_arg, then checks the JSON
 * type before converting. A fault is thrown as an ArgumentError with a common prefix; nothing here
 * answers the call, so whoever runs the reader must turn the error into a rejection.
 */
#include "commands/command_args.h"

#include "wire/message_limits.h"

namespace tessavolta {
namespace {

std::string prefix(const CommandCall& call) { return "invalid args for command `" + call.name + "`: "; }

// A short picture of an offending value for a message.
std::string describe(const nlohmann::json& value) {
  return std::string(value.type_name()) + " " + json_head(value, 57);
}

// The value of `key`, or nothing when it is absent. No arguments at all
// (null) count as an empty object.
const nlohmann::json* find_arg(const CommandCall& call, const char* key) {
  if (call.args.is_null()) return nullptr;
  if (!call.args.is_object()) {
    throw ArgumentError(prefix(call) + "expected an object of arguments, got " + call.args.type_name());
  }
  const auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

}  // namespace

void throw_invalid_arg(const CommandCall& call, const char* key, const std::string& detail) {
  throw ArgumentError(prefix(call) + "key `" + key + "`: " + detail);
}

// A key present with a null value passes here, and the type check of the reader is what refuses
// it. The reference points into `call.args`, so it is good only while the call lives and its
// arguments stay unchanged.
const nlohmann::json& require_arg(const CommandCall& call, const char* key) {
  const nlohmann::json* value = find_arg(call, key);
  if (!value) throw ArgumentError(prefix(call) + "missing required key `" + key + "`");
  return *value;
}

std::string require_string_arg(const CommandCall& call, const char* key) {
  const nlohmann::json& v = require_arg(call, key);
  if (!v.is_string()) throw_invalid_arg(call, key, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

// Integers count as numbers and come back as double, but a number written as a string, such as
// "3", is refused.
std::optional<double> optional_number_arg(const CommandCall& call, const char* key) {
  const nlohmann::json* value = find_arg(call, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_number()) throw_invalid_arg(call, key, "invalid type: " + describe(*value) + ", expected a number");
  return value->get<double>();
}

std::vector<ProbeMediaItem> require_probe_items_arg(const CommandCall& call, const char* key) {
  const nlohmann::json& v = require_arg(call, key);
  if (!v.is_array()) throw_invalid_arg(call, key, "invalid type: " + describe(v) + ", expected a list of items");
  std::vector<ProbeMediaItem> items;
  items.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    try {
      items.push_back(probe_media_item_from_json(v[i]));
    } catch (const std::invalid_argument& e) {
      // Adds the position, counted from 0, to the item's own error, so a fault in the third item
      // reads "item 2: ...".
      throw_invalid_arg(call, key, "item " + std::to_string(i) + ": " + e.what());
    }
  }
  return items;
}

std::shared_ptr<ProgressChannel> require_channel_arg(const CommandCall& call, const char* key) {
  const nlohmann::json& v = require_arg(call, key);
  // A host that set no `open_channel` ends in the same refusal as a value naming no channel, so
  // callers may dereference the result without a check.
  std::shared_ptr<ProgressChannel> channel = call.open_channel ? call.open_channel(v) : nullptr;
  if (!channel) throw_invalid_arg(call, key, describe(v) + " is not a progress channel of this call");
  return channel;
}

}  // namespace tessavolta
