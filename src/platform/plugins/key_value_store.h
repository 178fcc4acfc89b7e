#pragma once
// Named key-value stores, each a JSON object in a file of the app's data
// folder. A store is loaded once per run and shared by every caller that
// loads the same name; with automatic saving every change is written at once.
// Files are always replaced atomically.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessavolta::platform {

class KeyValueStores {
 public:
  explicit KeyValueStores(std::filesystem::path folder);

  // Throws when the name is not a plain file name or the file holds
  // something other than a JSON object.
  void load(const std::string& name, const nlohmann::json& defaults, bool auto_save);
  // The stored value, else the default, else nothing. The store must be loaded.
  std::optional<nlohmann::json> get(const std::string& name, const std::string& key) const;
  void set(const std::string& name, const std::string& key, nlohmann::json value);
  void save(const std::string& name);

  std::filesystem::path file_of(const std::string& name) const;

 private:
  struct Store {
    nlohmann::json values = nlohmann::json::object();
    nlohmann::json defaults = nlohmann::json::object();
    bool auto_save = false;
  };
  Store& loaded(const std::string& name);
  const Store& loaded(const std::string& name) const;
  void write(const std::string& name, const Store& store) const;

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::map<std::string, Store> stores_;
};

}  // namespace tessavolta::platform
