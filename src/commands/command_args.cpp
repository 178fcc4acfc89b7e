#include "commands/command_args.h"

namespace tessavolta {
namespace {

std::string prefix(const CommandCall& call) { return "invalid args for command `" + call.name + "`: "; }

// A short picture of an offending value for a message.
std::string describe(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return std::string(value.type_name()) + " " + text;
}

}  // namespace

void throw_invalid_arg(const CommandCall& call, const char* key, const std::string& detail) {
  throw ArgumentError(prefix(call) + "key `" + key + "`: " + detail);
}

const nlohmann::json& require_arg(const CommandCall& call, const char* key) {
  if (!call.args.is_object() && !call.args.is_null()) {
    throw ArgumentError(prefix(call) + "expected an object of arguments, got " + call.args.type_name());
  }
  const auto it = call.args.is_object() ? call.args.find(key) : call.args.end();
  if (!call.args.is_object() || it == call.args.end()) {
    throw ArgumentError(prefix(call) + "missing required key `" + key + "`");
  }
  return *it;
}

std::string require_string_arg(const CommandCall& call, const char* key) {
  const nlohmann::json& v = require_arg(call, key);
  if (!v.is_string()) throw_invalid_arg(call, key, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

std::optional<double> optional_number_arg(const CommandCall& call, const char* key) {
  if (!call.args.is_object()) {
    if (call.args.is_null()) return std::nullopt;
    throw ArgumentError(prefix(call) + "expected an object of arguments, got " + call.args.type_name());
  }
  const auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw_invalid_arg(call, key, "invalid type: " + describe(*it) + ", expected a number");
  return it->get<double>();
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
      throw_invalid_arg(call, key, "item " + std::to_string(i) + ": " + e.what());
    }
  }
  return items;
}

std::shared_ptr<ProgressChannel> require_channel_arg(const CommandCall& call, const char* key) {
  const nlohmann::json& v = require_arg(call, key);
  std::shared_ptr<ProgressChannel> channel = call.open_channel ? call.open_channel(v) : nullptr;
  if (!channel) throw_invalid_arg(call, key, describe(v) + " is not a progress channel of this call");
  return channel;
}

}  // namespace tessavolta
