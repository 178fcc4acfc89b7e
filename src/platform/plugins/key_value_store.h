#pragma once
// Named key-value stores, each a JSON object in a file of the app's data
// folder. A store is loaded once per run and shared by every caller that
// loads the same name; with automatic saving every change is written at once.
// Files are always replaced atomically.
//
// The page chooses the names, so a name is confined to the folder: a plain
// file name, taken exactly as written (letter case included), with no
// separator, no leading dot (".", "..", hidden and temporary files), no
// control character, not longer than a file name may be, and none of the
// reserved names of other files kept in the same folder. A name whose file
// is there but is not a regular file (a folder, say) is refused too.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessavolta::platform {

class KeyValueStores {
 public:
  explicit KeyValueStores(std::filesystem::path folder, std::vector<std::string> reserved_names = {});

  // Throws when the name is refused (see above) or the file holds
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
  std::vector<std::string> reserved_;
  mutable std::mutex mutex_;
  std::map<std::string, Store> stores_;
};

// The stores the page uses, in the app's data folder. They share it with
// nothing the page may not write: the file grants live in a folder of their
// own, and the name earlier versions kept them under is refused, so that no
// store can stand for them or take the place of their folder.
std::shared_ptr<KeyValueStores> page_stores_in(const std::filesystem::path& data_dir);

}  // namespace tessavolta::platform
