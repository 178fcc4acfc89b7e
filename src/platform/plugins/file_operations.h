#pragma once
// The file-system operations offered to the page. Every operation checks its
// path against the user's grants first (metadata queries also accept the
// asset scope; writing, creating and removing need a grant that allows
// writing) and fails with a message fit to show when the path is not
// reachable or the operation fails.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/plugins/file_grants.h"
#include "platform/plugins/staged_text.h"

namespace tessavolta::platform {

// The most a file read whole may hold: project files of tens of thousands of
// clips stay well below it, and memory stays bounded whatever the path names.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} * 1024 * 1024;

class FileOperations {
 public:
  using ScopeCheck = std::function<bool(const std::filesystem::path& resolved)>;

  // The grants are changed only by `mkdir` making a new project's folder.
  FileOperations(FileGrants& grants, ScopeCheck asset_scope);

  // [{name, isFile, isDirectory, isSymlink}], the flags of each entry itself.
  nlohmann::json read_dir(const std::string& path) const;
  // {size, mtime (ms since the epoch or null), isFile, isDirectory, isSymlink};
  // follows symbolic links, isSymlink tells whether the path itself is one.
  nlohmann::json stat(const std::string& path) const;
  bool exists(const std::string& path) const;
  // Never overwrites: fails when `to` exists, even as a dangling link.
  void copy_file(const std::string& from, const std::string& to) const;
  // A folder made new directly inside a picked folder becomes a project's
  // folder, which may then be written (see grants_allow_project_folder).
  void mkdir(const std::string& path, bool recursive) const;
  void remove(const std::string& path, bool recursive) const;
  // Invalid UTF-8 sequences come back as U+FFFD. Only a regular file of at
  // most kMaxTextFileBytes is read; anything else is refused at open.
  std::string read_text_file(const std::string& path) const;
  // A text of at most kMaxTextFileBytes, written at once when its last part
  // has come (see staged_text.h); the path is checked at every part.
  void write_text_file(const std::string& path, std::string_view text, TextPart part = TextPart::Whole);
  // The path the file manager may show: an entry inside the asset scope or a
  // grant. A refusal says nothing about whether the entry exists.
  std::string revealable(const std::string& path) const;

 private:
  enum class Access { Read, ReadOrScope, Write };
  std::filesystem::path checked(const std::string& path, LeafLinks leaf, Access access, const char* verb) const;
  // Makes `path` as a new project's folder when the grants allow that (see
  // mkdir); false when they do not or the folder was there already.
  bool made_project_folder(const std::string& path, bool recursive) const;

  FileGrants& grants_;
  ScopeCheck asset_scope_;
  // Two whole texts at most, however many writes are left unfinished.
  StagedTexts staged_{2 * kMaxTextFileBytes};
};

}  // namespace tessavolta::platform
