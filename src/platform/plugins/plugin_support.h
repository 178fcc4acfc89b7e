#pragma once
// Small helpers shared by the plug-in classes: argument decoding and turning
// thrown errors into rejected calls.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/command_call.h"
#include "platform/plugin.h"

namespace tessavolta::platform::plugin_support {

inline std::string text_arg(const nlohmann::json& args, const char* key) {
  auto value = args.find(key);
  if (value == args.end() || !value->is_string()) {
    throw std::runtime_error(std::string("Missing text argument \"") + key + "\"");
  }
  return value->get<std::string>();
}

inline std::string optional_text_arg(const nlohmann::json& args, const char* key) {
  auto value = args.find(key);
  if (value == args.end() || value->is_null()) return {};
  if (!value->is_string()) throw std::runtime_error(std::string("The argument \"") + key + "\" must be text");
  return value->get<std::string>();
}

inline bool flag_arg(const nlohmann::json& args, const char* key, bool fallback = false) {
  auto value = args.find(key);
  if (value == args.end() || value->is_null()) return fallback;
  if (!value->is_boolean()) throw std::runtime_error(std::string("The argument \"") + key + "\" must be true or false");
  return value->get<bool>();
}

// A command whose handler answers with the value `work` returns; anything it
// throws rejects the call with the error's text.
template <typename Work>
PluginCommand command(std::string name, RunOn run_on, Work work) {
  return PluginCommand{std::move(name), run_on, [work = std::move(work)](CommandCall call) {
                         try {
                           if (!call.args.is_object()) throw std::runtime_error("The arguments must be an object");
                           call.resolve(work(call));
                         } catch (const std::exception& error) {
                           call.reject(error.what());
                         }
                       }};
}

}  // namespace tessavolta::platform::plugin_support
