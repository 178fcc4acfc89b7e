// The local-file origin, running: requests over a real socket, as the web
// view and any other local program can send them.

#include "platform/web/file_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;

// A status of 0 means that no complete header block arrived.
struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

// The percent-encoding the page uses for each path segment.
std::string encode_segment(const std::string& segment) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, so each byte of a UTF-8 character gets its own escape: a space becomes %20 and
  // ü becomes %C3%BC. The unsigned type keeps c >> 4 within 0 to 15, the range of the hex table.
  for (unsigned char c : segment) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Dropping the root first leaves only named parts, each of which then gets one slash: /tmp/a b
// becomes /tmp/a%20b.
std::string url_path_of(const fs::path& file) {
  std::string out;
  for (const auto& part : file.relative_path()) out += "/" + encode_segment(part.string());
  return out;
}

// Gives each test a fresh directory tree and a running server whose scope covers only the scope
// folder. Requests go through get(), which sends the target exactly as given, or get_file(), which
// adds the token and encodes the path.
class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tessavolta-files-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. The canonical form leaves no
    // symlinks in root_, so it can be compared with the resolved paths that the grant check
    // receives.
    root_ = fs::canonical(mkdtemp(tmpl));
    fs::create_directories(root_ / "scope");
    fs::create_directories(root_ / "outside");
    write(root_ / "outside" / "secret.txt", "secret");
    start({});
  }
  // (Re)starts the server, with `granted` as the user's read grants.
  void start(FileServer::ReadGrantCheck granted) {
    // The old server is gone before the new one starts, and port_ and token_ are then read again
    // because they belong to the new server.
    server_.reset();
    server_ = std::make_unique<FileServer>(
        std::make_shared<const AssetScope>(std::vector<ScopeEntry>{{root_ / "scope", true}}, std::vector<ScopeEntry>{}),
        "tessavolta://localhost", std::move(granted));
    const std::string base = server_->base_url();  // http://127.0.0.1:PORT/TOKEN
    const auto colon = base.rfind(':');
    const auto slash = base.find('/', colon);
    port_ = std::stoi(base.substr(colon + 1, slash - colon - 1));
    token_ = base.substr(slash);
  }
  void TearDown() override {
    // Stops the server before its files are deleted.
    server_.reset();
    fs::remove_all(root_);
  }
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // any request follows.
  static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

  // One request on its own connection; the whole answer.
  Response get(const std::string& target, const std::string& extra_headers = "") const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Connection: close makes the server end the connection after its answer, which is what stops
    // the receive loop below. Each line in extra_headers has to bring its own line ending, since
    // the blank line comes right after it.
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers + "\r\n";
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string raw;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    Response r;
    const auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    // The code follows "HTTP/1.1 ", which is nine characters long.
    r.status = std::atoi(raw.substr(9, 3).c_str());
    std::string head = raw.substr(0, end);
    // at stands on the line break before the header being read, so the status line is skipped. On
    // the last header next is npos, which takes the rest of the text and ends the loop.
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
      const auto next = head.find("\r\n", at + 2);
      std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      // Header names are case-insensitive; one spelling lets the tests look them up directly.
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers[name] = value;
      at = next;
    }
    r.body = raw.substr(end + 4);
    return r;
  }
  Response get_file(const fs::path& file, const std::string& extra_headers = "") const {
    return get(token_ + url_path_of(file), extra_headers);
  }

  fs::path root_;
  std::unique_ptr<FileServer> server_;
  int port_ = 0;
  std::string token_;
};

TEST_F(FileServerTest, NamesThatLookLikeEscapesOrURLPartsAreDecodedOnce) {
  // Each name next to the one a second decoding would reach, with other bytes.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"100%.txt", "percent"},       {"a%20b.txt", "escape-like"}, {"a b.txt", "space"},
      {"%2e%2e", "dots-like"},       {"#hash.txt", "hash"},        {"what?.txt", "question"},
      {"q?a=1&b=2#f", "query-like"}, {"ünï 雪.txt", "non-ascii"},  {"%25.txt", "escaped-escape"},
      {"%.txt", "bare percent"},
  };
  // All files exist before the first request, so a name decoded twice would find its neighbour
  // instead of nothing. For example, a%20b.txt is sent as a%2520b.txt; a second decoding would
  // reach "a b.txt" and return "space".
  for (const auto& [name, bytes] : names) write(root_ / "scope" / name, bytes);
  for (const auto& [name, bytes] : names) {
    const Response r = get_file(root_ / "scope" / name);
    EXPECT_EQ(r.status, 200) << name;
    EXPECT_EQ(r.body, bytes) << name;
  }
}

TEST_F(FileServerTest, OutsideTheScopeAndBadEscapesAreNotServed) {
  write(root_ / "scope" / "a.txt", "a");
  // A path the server cannot even read as a URL is its own 400; the rest 404.
  for (const std::string& rest :
       {url_path_of(root_ / "outside" / "secret.txt"), url_path_of(root_ / "scope") + "/..%2Foutside%2Fsecret.txt",
        url_path_of(root_ / "scope") + "/%2e%2e/outside/secret.txt", url_path_of(root_ / "scope") + "/a%2",
        url_path_of(root_ / "scope") + "/a%00.txt", url_path_of(root_ / "scope") + "/missing.txt"}) {
    const Response r = get(token_ + rest);
    EXPECT_TRUE(r.status == 404 || r.status == 400) << rest << ": " << r.status;
    // Whatever the status, the body must not carry the file's content.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << rest;
  }
  // The file lies inside the scope, so the missing token alone causes this 404.
  EXPECT_EQ(get(url_path_of(root_ / "scope" / "a.txt")).status, 404);  // no token
}

TEST_F(FileServerTest, WhatTheUserPickedIsServedWhereverItLiesAndNothingBeside) {
  fs::create_directories(root_ / "picked");
  write(root_ / "picked" / "song.wav", "picked song");
  fs::create_symlink(root_ / "outside" / "secret.txt", root_ / "picked" / "link.txt");
  const fs::path picked = root_ / "picked";
  // The check sees the path after links are resolved. The added slash keeps a sibling such as
  // "picked2" from matching, and the captured copy lets the server hold on to the check.
  start([picked](const fs::path& resolved) { return resolved.string().starts_with(picked.string() + "/"); });
  const Response song = get_file(root_ / "picked" / "song.wav");
  EXPECT_EQ(song.status, 200);
  EXPECT_EQ(song.body, "picked song");
  // A link in the picked folder is judged by where it leads, as ".." is.
  for (const std::string& rest :
       {url_path_of(root_ / "picked" / "link.txt"), url_path_of(root_ / "picked") + "/%2e%2e/outside/secret.txt",
        url_path_of(root_ / "outside" / "secret.txt")}) {
    const Response r = get(token_ + rest);
    EXPECT_EQ(r.status, 404) << rest;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << rest;
  }
  // Without the grant the same file is not served.
  start({});
  EXPECT_EQ(get_file(root_ / "picked" / "song.wav").status, 404);
}

TEST_F(FileServerTest, ServesOneRangeTheWholeFileForSeveralAnd416ForImpossibleOnes) {
  std::string bytes;
  // The repeating alphabet shows a shifted range in the bytes themselves. At 100000 bytes the body
  // is also larger than the 65536-byte buffer in get(), so it takes several reads.
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  const fs::path file = root_ / "scope" / "clip.mp4";
  write(file, bytes);
  const std::string size = std::to_string(bytes.size());
  std::string many = "bytes=0-";
  for (int i = 0; i < 2000; ++i) many += ",0-";

  struct Case {
    const char* what;
    std::string range;
    int status;
    std::string body;
    std::string content_range;  // empty: none
  } cases[] = {
      {"no range", "", 200, bytes, ""},
      {"one range", "bytes=10-19", 206, bytes.substr(10, 10), "bytes 10-19/" + size},
      {"open end", "bytes=99990-", 206, bytes.substr(99990), "bytes 99990-99999/" + size},
      {"suffix", "bytes=-5", 206, bytes.substr(bytes.size() - 5), "bytes 99995-99999/" + size},
      {"two ranges", "bytes=0-1,5-6", 200, bytes, ""},
      {"2,000 ranges", many, 200, bytes, ""},
      {"start past the end", "bytes=100000-", 416, "", "bytes */" + size},
      {"start no file reaches", "bytes=99999999999999999999999999-", 416, "", "bytes */" + size},
      {"not a byte range", "lines=1-2", 200, bytes, ""},
  };
  for (const auto& c : cases) {
    Response r = get_file(file, c.range.empty() ? "" : "Range: " + c.range + "\r\n");
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body.size(), c.body.size()) << c.what;
    // EXPECT_TRUE keeps a mismatch from printing both 100000-byte bodies; the size check above
    // gives the useful message.
    EXPECT_TRUE(r.body == c.body) << c.what;
    if (c.content_range.empty()) {
      EXPECT_FALSE(r.headers.contains("content-range")) << c.what;
    } else {
      // A missing header reads as an empty string here and so fails the comparison.
      EXPECT_EQ(r.headers["content-range"], c.content_range) << c.what;
    }
    if (c.status != 416) {
      EXPECT_EQ(r.headers["content-type"], "video/mp4") << c.what;
    }
    // The page's origin must be allowed on the 416 answers too, not just on successful ones.
    EXPECT_EQ(r.headers["access-control-allow-origin"], "tessavolta://localhost") << c.what;
  }
  // Serving changed nothing on disk.
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

}  // namespace
}  // namespace tessavolta::platform
