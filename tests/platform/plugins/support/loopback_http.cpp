/*
 * Serves canned HTTP responses from one background thread, one connection at a time. The
 * constructor binds and listens before it starts the thread, so a client can connect as soon as
 * the object exists. Tests fill the response map through set_raw and set_ok while serve looks
 * paths up in it, and a mutex guards both sides.
 */
#include "support/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tessavolta::testing {
namespace {

int bound_socket(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reports, so servers in
  // parallel tests do not collide.
  address.sin_port = 0;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a loopback socket");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  listener_ = bound_socket(&port_);
  if (::listen(listener_, 16) != 0) throw std::runtime_error("cannot listen on a loopback socket");
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The thread sees the flag after its current poll, at most 50 ms when idle. It must be joined
  // before the listener is closed, because serve still uses that descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

void LoopbackHttpServer::set_raw(const std::string& path, std::string response) {
  std::lock_guard lock(mutex_);
  responses_[path] = std::move(response);
}

void LoopbackHttpServer::set_ok(const std::string& path, const std::string& body, const std::string& type) {
  set_raw(path, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    // Headers may arrive in several reads; the blank line marks their end. A request body is not
    // waited for.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string path;
    if (auto space = request.find(' '); space != std::string::npos) {
      // Takes the text between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6,
      // which gives the 2 characters "/a".
      path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    }
    std::string response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock, so the slow send below does not block a test that is changing
      // responses.
      if (auto found = responses_.find(path); found != responses_.end()) response = found->second;
    }
    size_t sent = 0;
    while (sent < response.size()) {
      // MSG_NOSIGNAL turns a client that hung up into an error return; a SIGPIPE would end the
      // whole test process.
      ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
  }
}

int unused_loopback_port() {
  int port = 0;
  int fd = bound_socket(&port);
  ::close(fd);  // bound but never listening, then released
  return port;
}

}  // namespace tessavolta::testing
