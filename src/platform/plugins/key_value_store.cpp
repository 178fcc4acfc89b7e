#include "platform/plugins/key_value_store.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/plugins/atomic_file.h"

namespace tessavolta::platform {
namespace fs = std::filesystem;

KeyValueStores::KeyValueStores(fs::path folder) : folder_(std::move(folder)) {}

fs::path KeyValueStores::file_of(const std::string& name) const {
  bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
  if (!plain) throw std::runtime_error("Invalid store name \"" + name + "\": it must be a plain file name");
  return folder_ / name;
}

void KeyValueStores::load(const std::string& name, const nlohmann::json& defaults, bool auto_save) {
  fs::path file = file_of(name);
  if (!defaults.is_null() && !defaults.is_object())
    throw std::runtime_error("The defaults of a store must be an object");
  std::lock_guard lock(mutex_);
  auto found = stores_.find(name);
  if (found != stores_.end()) {
    if (defaults.is_object()) found->second.defaults = defaults;
    found->second.auto_save = auto_save;
    return;
  }
  Store store;
  if (defaults.is_object()) store.defaults = defaults;
  store.auto_save = auto_save;
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Cannot read the store file " + file.string());
    nlohmann::json values = nlohmann::json::parse(text.str(), nullptr, false);
    if (!values.is_object())
      throw std::runtime_error("The store file " + file.string() + " does not hold a JSON object");
    store.values = std::move(values);
  } else {
    std::error_code error;
    if (fs::exists(file, error)) throw std::runtime_error("Cannot open the store file " + file.string());
  }
  stores_.emplace(name, std::move(store));
}

KeyValueStores::Store& KeyValueStores::loaded(const std::string& name) {
  auto found = stores_.find(name);
  if (found == stores_.end()) throw std::runtime_error("The store \"" + name + "\" is not loaded");
  return found->second;
}

const KeyValueStores::Store& KeyValueStores::loaded(const std::string& name) const {
  return const_cast<KeyValueStores*>(this)->loaded(name);
}

std::optional<nlohmann::json> KeyValueStores::get(const std::string& name, const std::string& key) const {
  std::lock_guard lock(mutex_);
  const Store& store = loaded(name);
  if (auto value = store.values.find(key); value != store.values.end()) return *value;
  if (auto value = store.defaults.find(key); value != store.defaults.end()) return *value;
  return std::nullopt;
}

void KeyValueStores::set(const std::string& name, const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  Store& store = loaded(name);
  nlohmann::json previous = store.values;
  store.values[key] = std::move(value);
  if (!store.auto_save) return;
  try {
    write(name, store);
  } catch (...) {
    store.values = std::move(previous);  // what is in memory matches the file
    throw;
  }
}

void KeyValueStores::save(const std::string& name) {
  std::lock_guard lock(mutex_);
  write(name, loaded(name));
}

void KeyValueStores::write(const std::string& name, const Store& store) const {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) throw std::runtime_error("Cannot create the folder " + folder_.string() + ": " + error.message());
  write_file_atomically(file_of(name), store.values.dump(2) + "\n");
}

}  // namespace tessavolta::platform
