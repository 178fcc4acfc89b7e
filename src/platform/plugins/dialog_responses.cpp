/*
 * Reads scripted dialog answers from a JSON file and completes chosen save names with an extension
 * from the dialog's filters. The name matching here also decides which entries the GTK file
 * chooser lists.
 */
#include "platform/plugins/dialog_responses.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessavolta::platform {

std::optional<nlohmann::json> scripted_dialog_response(bool automation, const std::string& kind) {
  if (!automation) return std::nullopt;
  const char* file = std::getenv(kDialogResponsesVariable);
  if (!file) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("Cannot read the dialog responses file ") + file);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // gets the same error as a wrong top-level type.
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object())
    throw std::runtime_error(std::string("The dialog responses file ") + file + " is not a JSON object");
  auto found = doc.find(kind);
  // JSON null, not nullopt: nullopt would tell the caller to open a real dialog.
  if (found == doc.end()) return nlohmann::json();
  return *found;
}

}  // namespace tessavolta::platform

namespace tessavolta::platform {
namespace {
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}
}  // namespace

bool name_has_extension(const std::string& name, const std::vector<std::string>& extensions) {
  std::string lower = lower_ascii(name);
  for (const auto& extension : extensions) {
    if (extension.empty() || extension == "*") return true;
    std::string suffix = "." + lower_ascii(extension);
    // The strict comparison demands something before the suffix: for "jpg", "a.JPG" matches but a
    // file named ".jpg" does not.
    if (lower.size() > suffix.size() && lower.ends_with(suffix)) return true;
  }
  return false;
}

std::string with_filter_extension(const std::string& path, const std::vector<FileFilterSpec>& filters) {
  std::vector<std::string> all;
  // The extensions of all filters are pooled. With filters for "jpg" and then "png", "/a/b.png" is
  // kept and "/a/b" becomes "/a/b.jpg". An empty or "*" extension anywhere leaves the path as it
  // is.
  for (const auto& filter : filters) all.insert(all.end(), filter.extensions.begin(), filter.extensions.end());
  if (all.empty()) return path;
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (name_has_extension(name, all)) return path;
  return path + "." + all.front();
}

}  // namespace tessavolta::platform
