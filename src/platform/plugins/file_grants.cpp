/*
 * Keeps the list of files and folders the user has given access to, answers whether a path may be
 * read or written, and stores the list as JSON. Paths go through resolve_path first, because the
 * checks compare them component by component and do not touch the disk. The free functions hold
 * the rules and work on a plain vector; FileGrants wraps them with a mutex and saves after a new
 * grant. At start, restore_grants attaches the current file before adopting the older one, an
 * order the adoption depends on.
 */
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

// Makes a path comparable with stored grants, or gives nullopt for an empty or relative path or a
// failed lookup. The part that exists is resolved through its links and the rest is kept, so a
// file not yet created works too. With NoFollow the last name stays as given: if "/a/dir" links to
// "/b", then "/a/dir/x" becomes "/b/x" even when x is itself a link.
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
  // "/a/b/" and "/a/b" compare as different paths, so the separator has to go for exact grants to
  // match.
  if (!resolved.empty() && resolved.filename().empty() && resolved != resolved.root_path()) {
    resolved = resolved.parent_path();  // drop a trailing separator
  }
  return resolved;
}

// Compares whole components, so "/a/bc" is not within "/a/b" as a plain text prefix would have it.
// A path is within itself.
bool path_is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Reading is allowed for every origin; writing is refused for what an open dialog picked.
bool origin_allows(GrantOrigin origin, GrantUse use) {
  return use == GrantUse::Read || origin != GrantOrigin::OpenPick;
}

namespace {

bool covers(const PathGrant& grant, const fs::path& resolved) {
  return grant.recursive ? path_is_within(resolved, grant.path) : resolved == grant.path;
}

// These words are stored in the grants file and read back by origin_named. Changing "save" or
// "project" would turn grants already saved into read-only ones.
constexpr std::string_view origin_name(GrantOrigin origin) {
  switch (origin) {
    case GrantOrigin::OpenPick:
      return "open";
    case GrantOrigin::SavePick:
      return "save";
    case GrantOrigin::Project:
      return "project";
  }
  return "open";
}

// Anything but a known name of a writing origin reads as the one that only
// reads: an entry that cannot say where it came from gains nothing.
GrantOrigin origin_named(const nlohmann::json& entry) {
  auto origin = entry.find("origin");
  if (origin == entry.end() || !origin->is_string()) return GrantOrigin::OpenPick;
  const auto& name = origin->get_ref<const std::string&>();
  if (name == origin_name(GrantOrigin::SavePick)) return GrantOrigin::SavePick;
  if (name == origin_name(GrantOrigin::Project)) return GrantOrigin::Project;
  return GrantOrigin::OpenPick;
}

}  // namespace

bool grants_allow(const std::vector<PathGrant>& grants, const fs::path& resolved, GrantUse use) {
  // One grant has to satisfy both conditions: write access to one place and read access to another
  // do not add up.
  return std::any_of(grants.begin(), grants.end(), [&](const PathGrant& grant) {
    return origin_allows(grant.origin, use) && covers(grant, resolved);
  });
}

// Accepts just the direct children of a recursively granted folder: with "/a" granted, "/a/trip"
// passes, but "/a" and "/a/trip/x" do not. The origin is not consulted, so a folder picked in an
// open dialog counts as well.
bool grants_allow_project_folder(const std::vector<PathGrant>& grants, const fs::path& resolved) {
  if (resolved == resolved.root_path() || !resolved.has_filename()) return false;
  const fs::path parent = resolved.parent_path();
  return std::any_of(grants.begin(), grants.end(),
                     [&](const PathGrant& grant) { return grant.recursive && grant.path == parent; });
}

namespace {

// The name without its last extension; a name whose only dot leads it is
// its own stem.
std::string stem_of(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Lets a writable single-file grant extend to WAV files beside it. A grant for "/a/movie.mp4"
// covers "/a/movie-1.wav"; "/a/movie-.wav" fails because the size check wants at least one
// character between prefix and suffix. Case matters here.
bool is_companion_of(const fs::path& resolved, const PathGrant& grant) {
  if (grant.recursive || !origin_allows(grant.origin, GrantUse::Write)) return false;
  if (resolved.parent_path() != grant.path.parent_path()) return false;
  const std::string name = resolved.filename().string();
  const std::string prefix = stem_of(grant.path.filename().string()) + "-";
  constexpr std::string_view kSuffix = ".wav";
  return name.size() > prefix.size() + kSuffix.size() && name.starts_with(prefix) && name.ends_with(kSuffix);
}

}  // namespace

bool grants_allow_output(const std::vector<PathGrant>& grants, const fs::path& resolved) {
  return grants_allow(grants, resolved, GrantUse::Write) ||
         std::any_of(grants.begin(), grants.end(), [&](const PathGrant& g) { return is_companion_of(resolved, g); });
}

// A missing or empty file gives no grants silently, and a malformed document gives none with a
// message. A single bad entry is skipped without losing the others.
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
    // Normalised as text only: links are not resolved again on loading.
    grants.push_back({p.lexically_normal(), recursive->get<bool>(), origin_named(entry)});
  }
  return grants;
}

void write_grants_file(const fs::path& file, const std::vector<PathGrant>& grants) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& grant : grants) {
    list.push_back(
        {{"path", grant.path.string()}, {"recursive", grant.recursive}, {"origin", origin_name(grant.origin)}});
  }
  nlohmann::json doc = {{"version", 2}, {"grants", list}};
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  // Paths may hold bytes that are not valid UTF-8, on which dump would throw by default. Replacing
  // them alters that one entry but lets the rest be saved.
  write_file_atomically(file, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

fs::path grants_file_in(const fs::path& data_dir) { return data_dir / kGrantsFolderName / "file-grants.json"; }

// Merges the stored grants into those already held, skipping exact duplicates. The file is read
// before locking, so checks on other threads do not wait for the disk. Nothing is written here;
// grants made earlier reach the file with the next save.
void FileGrants::attach_file(const fs::path& file) {
  std::vector<PathGrant> stored = read_grants_file(file);
  std::lock_guard lock(mutex_);
  file_ = file;
  for (auto& grant : stored) {
    if (std::find(grants_.begin(), grants_.end(), grant) == grants_.end()) grants_.push_back(std::move(grant));
  }
}

void FileGrants::adopt_legacy_file(const fs::path& legacy) {
  std::error_code error;
  // symlink_status looks at the link itself, so a dangling link still counts as present and is
  // removed at the end.
  if (!fs::exists(fs::symlink_status(legacy, error))) return;
  std::vector<PathGrant> stored = read_grants_file(legacy);
  {
    std::lock_guard lock(mutex_);
    for (auto& grant : stored) {
      // Whatever origin the old file claims is overwritten, so its entries can only be read.
      grant.origin = GrantOrigin::OpenPick;
      if (std::find(grants_.begin(), grants_.end(), grant) == grants_.end()) grants_.push_back(std::move(grant));
    }
    // With no file attached there is nowhere to save the grants, so the old file has to stay.
    if (file_.empty()) return;
    try {
      save_locked();
    } catch (const std::exception& failure) {
      // Keep the old file: its grants are read again, as read-only, next time.
      std::cerr << "Could not save file-access grants: " << failure.what() << "\n";
      return;
    }
  }
  // Reached only after a successful save, so the old grants are never lost between the two files.
  fs::remove(legacy, error);
}

// Throws when the path cannot be resolved, but a failed save is only logged: the grant then holds
// for this run.
void FileGrants::grant(const fs::path& path, bool recursive, GrantOrigin origin) {
  auto resolved = resolve_path(path, LeafLinks::Follow);
  if (!resolved) throw std::runtime_error("Cannot grant access to " + path.string() + ": not an absolute path");
  std::lock_guard lock(mutex_);
  PathGrant grant{*resolved, recursive, origin};
  // A grant already covered by an earlier one that allows as much adds
  // nothing, except that a picked folder is kept as itself: it is also a
  // place where a new project folder may be made.
  const GrantUse use = origin_allows(origin, GrantUse::Write) ? GrantUse::Write : GrantUse::Read;
  // The earlier grant must allow as much as the new one. A file first opened and then saved to
  // gets a second, writable grant; in the reverse order nothing is added. With "/a" held
  // recursively, an equal grant for "/a/x.jpg" is dropped, while one for the folder "/a/b" is
  // kept.
  bool covered = std::any_of(grants_.begin(), grants_.end(), [&](const PathGrant& g) {
    if (!origin_allows(g.origin, use)) return false;
    if (recursive) return g.recursive && g.path == *resolved;
    return covers(g, *resolved);
  });
  if (covered) return;
  grants_.push_back(grant);
  if (file_.empty()) return;
  try {
    save_locked();
  } catch (const std::exception& error) {
    std::cerr << "Could not save file-access grants: " << error.what() << "\n";
  }
}

// Takes no lock itself; the caller must hold mutex_ while file_ and grants_ are read.
void FileGrants::save_locked() const { write_grants_file(file_, grants_); }

// The path must already have been through resolve_path, since links and ".." are not interpreted
// here.
bool FileGrants::allows(const fs::path& resolved, GrantUse use) const {
  std::lock_guard lock(mutex_);
  return grants_allow(grants_, resolved, use);
}

bool FileGrants::allows_output(const fs::path& resolved) const {
  std::lock_guard lock(mutex_);
  return grants_allow_output(grants_, resolved);
}

bool FileGrants::allows_project_folder(const fs::path& resolved) const {
  std::lock_guard lock(mutex_);
  return grants_allow_project_folder(grants_, resolved);
}

// Returns a copy, so the caller can go through it without holding the lock.
std::vector<PathGrant> FileGrants::snapshot() const {
  std::lock_guard lock(mutex_);
  return grants_;
}

void restore_grants(FileGrants& grants, const fs::path& data_dir) {
  grants.attach_file(grants_file_in(data_dir));
  grants.adopt_legacy_file(data_dir / kLegacyGrantsFileName);
}

bool is_project_file(const fs::path& path) {
  return ends_with_ignoring_case(path.filename().string(), kProjectExtension);
}

// Gives the folders that come with a project file. "/a/trip/trip.slideshow.json" sits in a folder
// of its own name and brings all of "/a/trip"; "/a/trip.slideshow.json" brings "/a/visuals" and
// "/a/audio", not the rest of "/a".
std::vector<fs::path> project_folders_of(const fs::path& project_file) {
  fs::path root = project_file.parent_path();
  std::vector<fs::path> folders{root / "visuals", root / "audio"};
  std::string name = project_file.filename().string();
  // Unlike is_project_file, this comparison heeds case, so "trip.SLIDESHOW.JSON" gets the two
  // subfolders even inside a folder named "trip".
  if (name.size() > kProjectExtension.size() && name.ends_with(kProjectExtension)) {
    std::string stem = name.substr(0, name.size() - kProjectExtension.size());
    if (root.filename() == stem) folders = {root};
  }
  return folders;
}

}  // namespace tessavolta::platform
