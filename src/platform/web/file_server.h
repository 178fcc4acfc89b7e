#pragma once
// The local-file origin: a loopback HTTP server (127.0.0.1, a port chosen by
// the system) that serves the page the files inside the asset scope and those
// the user picked in an open dialog (the same files the page's commands may
// read, so that picked media plays in the preview wherever it lies). Every URL
// carries a token drawn at start, so no other program or web page that finds
// the port can read files through it. Runs on its own thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/access/asset_scope.h"

namespace tessavolta::platform {

class FileServer {
 public:
  // Whether the user granted reading a resolved path; called on the server's
  // thread, so it must be safe there and outlive the server.
  using ReadGrantCheck = std::function<bool(const std::filesystem::path& resolved)>;

  // Starts listening; throws std::runtime_error when it cannot.
  FileServer(std::shared_ptr<const AssetScope> scope, std::string app_origin, ReadGrantCheck granted = {});
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // "http://127.0.0.1:PORT": the origin, as the page's policy names it.
  const std::string& origin() const { return origin_; }
  // The origin followed by "/TOKEN": prefix of every file URL.
  std::string base_url() const { return origin_ + "/" + token_; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::string origin_;
  std::string token_;
};

}  // namespace tessavolta::platform
