#pragma once
// A tiny HTTP server on 127.0.0.1 for updater tests: each path answers with
// canned bytes (status line, headers and body as given), then the connection
// closes. Lets a test send a short body after a longer Content-Length.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tessavolta::testing {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();

  // The whole response for GET `path`.
  void set_raw(const std::string& path, std::string response);
  // A 200 answer with a correct Content-Length.
  void set_ok(const std::string& path, const std::string& body, const std::string& type = "application/octet-stream");
  std::string url(const std::string& path) const;
  int port() const { return port_; }

 private:
  void serve();
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, std::string> responses_;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on.
int unused_loopback_port();

}  // namespace tessavolta::testing
