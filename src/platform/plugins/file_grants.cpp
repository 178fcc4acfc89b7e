#include "platform/plugins/file_grants.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/plugins/atomic_file.h"

namespace tessavolta::platform {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kProjectExtension = ".slideshow.json";

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
                      return lower(a) == lower(b);
                    });
}
}  // namespace

std::optional<fs::path> resolve_path(const fs::path& path, LeafLinks leaf) {
  if (path.empty() || !path.is_absolute()) return std::nullopt;
  std::error_code error;
  if (leaf == LeafLinks::NoFollow) {
    // Resolve the folder holding the entry, keep the entry's own name. A path
    // ending in "." or ".." or a separator has no entry of its own.
    fs::path name = path.filename();
    if (!name.empty() && name != "." && name != ".." && path.has_parent_path() && path != path.root_path()) {
      fs::path parent = fs::weakly_canonical(path.parent_path(), error);
      if (error) return std::nullopt;
      return (parent / name).lexically_normal();
    }
  }
  // Resolve the folder first, then the leaf, so that "a/link/.." means what
  // the kernel makes of it rather than a lexical shortcut.
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  resolved = resolved.lexically_normal();
  if (!resolved.empty() && resolved.filename().empty() && resolved != resolved.root_path()) {
    resolved = resolved.parent_path();  // drop a trailing separator
  }
  return resolved;
}

bool path_is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

bool grants_allow(const std::vector<PathGrant>& grants, const fs::path& resolved) {
  return std::any_of(grants.begin(), grants.end(), [&](const PathGrant& grant) {
    return grant.recursive ? path_is_within(resolved, grant.path) : resolved == grant.path;
  });
}

namespace {

// The name without its last extension; a name whose only dot leads it is
// its own stem.
std::string stem_of(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool is_companion_of(const fs::path& resolved, const PathGrant& grant) {
  if (grant.recursive || resolved.parent_path() != grant.path.parent_path()) return false;
  const std::string name = resolved.filename().string();
  const std::string prefix = stem_of(grant.path.filename().string()) + "-";
  constexpr std::string_view kSuffix = ".wav";
  return name.size() > prefix.size() + kSuffix.size() && name.starts_with(prefix) && name.ends_with(kSuffix);
}

}  // namespace

bool grants_allow_output(const std::vector<PathGrant>& grants, const fs::path& resolved) {
  return grants_allow(grants, resolved) ||
         std::any_of(grants.begin(), grants.end(), [&](const PathGrant& g) { return is_companion_of(resolved, g); });
}

std::vector<PathGrant> read_grants_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  std::vector<PathGrant> grants;
  if (!doc.is_object() || !doc.contains("grants") || !doc["grants"].is_array()) {
    if (!text.str().empty()) std::cerr << "Ignoring unreadable file-access grants in " << file.string() << "\n";
    return grants;
  }
  for (const auto& entry : doc["grants"]) {
    if (!entry.is_object()) continue;
    auto path = entry.find("path");
    auto recursive = entry.find("recursive");
    if (path == entry.end() || !path->is_string() || recursive == entry.end() || !recursive->is_boolean()) continue;
    fs::path p = path->get<std::string>();
    if (!p.is_absolute()) continue;
    grants.push_back({p.lexically_normal(), recursive->get<bool>()});
  }
  return grants;
}

void write_grants_file(const fs::path& file, const std::vector<PathGrant>& grants) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& grant : grants) {
    list.push_back({{"path", grant.path.string()}, {"recursive", grant.recursive}});
  }
  nlohmann::json doc = {{"version", 1}, {"grants", list}};
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  write_file_atomically(file, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void FileGrants::attach_file(const fs::path& file) {
  std::vector<PathGrant> stored = read_grants_file(file);
  std::lock_guard lock(mutex_);
  file_ = file;
  for (auto& grant : stored) {
    if (std::find(grants_.begin(), grants_.end(), grant) == grants_.end()) grants_.push_back(std::move(grant));
  }
}

void FileGrants::grant(const fs::path& path, bool recursive) {
  auto resolved = resolve_path(path, LeafLinks::Follow);
  if (!resolved) throw std::runtime_error("Cannot grant access to " + path.string() + ": not an absolute path");
  std::lock_guard lock(mutex_);
  PathGrant grant{*resolved, recursive};
  // A grant already covered by an earlier one adds nothing.
  bool covered = std::any_of(grants_.begin(), grants_.end(), [&](const PathGrant& g) {
    return g.recursive ? path_is_within(*resolved, g.path) : (!recursive && g.path == *resolved);
  });
  if (covered) return;
  grants_.push_back(grant);
  if (file_.empty()) return;
  try {
    write_grants_file(file_, grants_);
  } catch (const std::exception& error) {
    std::cerr << "Could not save file-access grants: " << error.what() << "\n";
  }
}

bool FileGrants::allows(const fs::path& resolved) const {
  std::lock_guard lock(mutex_);
  return grants_allow(grants_, resolved);
}

bool FileGrants::allows_output(const fs::path& resolved) const {
  std::lock_guard lock(mutex_);
  return grants_allow_output(grants_, resolved);
}

std::vector<PathGrant> FileGrants::snapshot() const {
  std::lock_guard lock(mutex_);
  return grants_;
}

bool is_project_file(const fs::path& path) {
  return ends_with_ignoring_case(path.filename().string(), kProjectExtension);
}

std::vector<fs::path> project_folders_of(const fs::path& project_file) {
  fs::path root = project_file.parent_path();
  std::vector<fs::path> folders{root / "visuals", root / "audio"};
  std::string name = project_file.filename().string();
  if (name.size() > kProjectExtension.size() && name.ends_with(kProjectExtension)) {
    std::string stem = name.substr(0, name.size() - kProjectExtension.size());
    if (root.filename() == stem) folders = {root};
  }
  return folders;
}

}  // namespace tessavolta::platform
