/*
 * Keeps named sets of JSON values in memory, one file per set in a single folder. A store must be
 * loaded before it is read, changed or saved; after that reads come from memory, and changes reach
 * the disk at once with auto_save or else at save(). One mutex guards the stores and is held
 * during file writes too, so files are written in the order of the changes. Names become file
 * names, so file_of() vets them at load and again at each write.
 */
#include "platform/plugins/key_value_store.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/plugins/atomic_file.h"
#include "platform/plugins/file_grants.h"

namespace tessavolta::platform {
namespace fs = std::filesystem;

KeyValueStores::KeyValueStores(fs::path folder, std::vector<std::string> reserved_names)
    : folder_(std::move(folder)), reserved_(std::move(reserved_names)) {}

namespace {

// Why a name may not name a store, or nothing when it may.
std::optional<std::string> name_refusal(const std::string& name, const std::vector<std::string>& reserved) {
  // Linux file systems hold names of 255 bytes; an atomic write needs room
  // for the temporary file's longer name beside the store.
  constexpr std::size_t kMaxName = 200;
  if (name.empty()) return "it is empty";
  if (name.size() > kMaxName) return "it is longer than a file name may be";
  // Refuses "." and ".." along with hidden files.
  if (name.front() == '.') return "it begins with a dot";
  for (char c : name) {
    if (c == '/' || c == '\\') return "it holds a path separator";
    // Plain char may be signed: the first byte of "é", 0xC3, would then be -61 and count as a
    // control character. The cast keeps names in UTF-8 usable.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "it holds a control character";
  }
  if (std::find(reserved.begin(), reserved.end(), name) != reserved.end()) return "the name is reserved";
  return std::nullopt;
}

// Keeps error messages short: a name of 80 bytes is shown whole, one of 81 is cut to 80 and gets
// an ellipsis.
std::string shown_name(const std::string& name) {
  constexpr std::size_t kShown = 80;
  std::string text;
  for (char c : name.substr(0, kShown)) text += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return name.size() > kShown ? text + "…" : text;
}

}  // namespace

fs::path KeyValueStores::file_of(const std::string& name) const {
  if (auto refusal = name_refusal(name, reserved_)) {
    throw std::runtime_error("Invalid store name \"" + shown_name(name) + "\": " + *refusal);
  }
  fs::path file = folder_ / name;
  std::error_code error;
  fs::file_status status = fs::symlink_status(file, error);
  // symlink_status looks at the entry itself, so a link is refused even when it points to a
  // regular file. A missing file passes, since a new store has none yet.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw std::runtime_error("Invalid store name \"" + shown_name(name) + "\": it names something other than a store");
  }
  return file;
}

void KeyValueStores::load(const std::string& name, const nlohmann::json& defaults, bool auto_save) {
  fs::path file = file_of(name);
  if (!defaults.is_null() && !defaults.is_object())
    throw std::runtime_error("The defaults of a store must be an object");
  std::lock_guard lock(mutex_);
  auto found = stores_.find(name);
  // Loading again does not reread the file, which would drop changes not yet saved. Null defaults
  // leave the earlier ones in place.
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
    // With exceptions turned off, a parse error gives a value that is not an object, so corrupt
    // and empty files end in the same error as a file holding, say, an array.
    nlohmann::json values = nlohmann::json::parse(text.str(), nullptr, false);
    if (!values.is_object())
      throw std::runtime_error("The store file " + file.string() + " does not hold a JSON object");
    store.values = std::move(values);
  } else {
    // Only a file that is really absent counts as a new store. Treating an unreadable one as new
    // would let the next save replace its contents.
    std::error_code error;
    if (fs::exists(file, error)) throw std::runtime_error("Cannot open the store file " + file.string());
  }
  // Reached only when everything worked, so a failed load leaves the store unloaded and may be
  // tried again.
  stores_.emplace(name, std::move(store));
}

// Takes no lock: the caller must hold mutex_ for as long as it uses the reference.
KeyValueStores::Store& KeyValueStores::loaded(const std::string& name) {
  auto found = stores_.find(name);
  if (found == stores_.end()) throw std::runtime_error("The store \"" + name + "\" is not loaded");
  return found->second;
}

const KeyValueStores::Store& KeyValueStores::loaded(const std::string& name) const {
  return const_cast<KeyValueStores*>(this)->loaded(name);
}

// Saved values win over defaults. A key saved as null counts as found and gives null, not its
// default; nothing is returned only when both lack the key.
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
  // The whole object is copied, so undoing a failed write also removes a key that was not there
  // before.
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

std::shared_ptr<KeyValueStores> page_stores_in(const fs::path& data_dir) {
  // The stores share the data folder with the grants, so without these reserved names a store
  // could be written where grants are kept.
  return std::make_shared<KeyValueStores>(data_dir, std::vector<std::string>{kLegacyGrantsFileName, kGrantsFolderName});
}

void KeyValueStores::write(const std::string& name, const Store& store) const {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) throw std::runtime_error("Cannot create the folder " + folder_.string() + ": " + error.message());
  // Checks the name again because the entry on disk may have changed since the load. Defaults are
  // left out of the file, so a later run can supply different ones.
  write_file_atomically(file_of(name), store.values.dump(2) + "\n");
}

}  // namespace tessavolta::platform
