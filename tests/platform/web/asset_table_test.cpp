/*
 * Follows a page request from its URL to the answer the web view gets. The first tests cover
 * turning a URL into a table path, finding that path in a sorted table and unpacking the embedded
 * start page. The last two drive AppScheme, where the page's nonce placeholder is replaced by a
 * random value that the policy of the same answer must name.
 */
#include "platform/web/asset_table.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/app_config.h"
#include "platform/web/app_scheme.h"

namespace tessavolta::platform {
namespace {

TEST(AssetPathForRequest, NormalisesOrRefuses) {
  // An empty optional means the request is refused. The query and fragment are cut off and escapes
  // are decoded before the segments are judged, so "%2e%2e" is refused just as ".." is; an empty
  // segment and a malformed escape are refused too.
  struct Case {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html?x=1#top", "/index.html"},
      {"/assets/a%20b.js", "/assets/a b.js"},
      {"/assets/../secret", std::nullopt},
      {"/assets/%2e%2e/secret", std::nullopt},
      {"/./index.html", std::nullopt},
      {"//index.html", std::nullopt},
      {"/x%zz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_path_for_request(c.url), c.path) << c.url;
}

TEST(FindAsset, LooksUpASortedTable) {
  static const unsigned char kNone[] = {0};
  // The rows are in ascending path order, as the lookup expects. The misses below are a mere
  // prefix of an entry, a path that would fall between two entries, and one past the last entry.
  const EmbeddedAsset table[] = {
      {"/a.js", "text/javascript", kNone, 0, 0},
      {"/assets/b.css", "text/css", kNone, 0, 0},
      {"/index.html", "text/html", kNone, 0, 0},
  };
  ASSERT_NE(find_asset(table, "/assets/b.css"), nullptr);
  EXPECT_EQ(find_asset(table, "/assets/b.css")->mime, "text/css");
  EXPECT_EQ(find_asset(table, "/")->path, "/index.html");
  EXPECT_EQ(find_asset(table, "/assets"), nullptr);
  EXPECT_EQ(find_asset(table, "/b.css"), nullptr);
  EXPECT_EQ(find_asset(table, "/zzz"), nullptr);
}

TEST(EmbeddedAssets, HoldTheStartPageAndEverythingItNames) {
  auto table = embedded_assets();
  const EmbeddedAsset* index = find_asset(table, "/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");
  std::string page = decompress_asset(*index);
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Tessavolta</title>"), std::string::npos);
  EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
  // The embedded page still holds the placeholder; it is exchanged only when the page is served.
  EXPECT_NE(page.find(std::string("<style nonce=\"") + std::string(kStyleNoncePlaceholder) +
                      "\">body{background:#0f1419}</style>"),
            std::string::npos);
  // Group 1 is the path with its leading slash, so only references to the page's own origin are
  // followed.
  std::regex ref(R"re((?:src|href)="(/[^"]+)")re");
  int refs = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), ref); it != std::sregex_iterator(); ++it, ++refs) {
    const EmbeddedAsset* asset = find_asset(table, (*it)[1].str());
    ASSERT_NE(asset, nullptr) << (*it)[1].str();
    // The size field is the length after decompression, not that of the stored bytes.
    EXPECT_EQ(decompress_asset(*asset).size(), asset->size);
  }
  EXPECT_GE(refs, 3);  // icon, script, stylesheet
  // Strictly ascending order also rules out two entries with the same path.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].path, table[i].path);
}

TEST(AppSchemeResponse, ThePageGetsAFreshNonceThatThePolicyNames) {
  AppContext context = build_embedded_app_context();
  AppScheme scheme(context, "http://127.0.0.1:9", PageSource{});
  auto first = scheme.respond("/index.html");
  auto second = scheme.respond("/");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.content_type, "text/html; charset=utf-8");
  std::smatch m;
  // The match points into first.csp, so that string has to stay unchanged while m is used.
  ASSERT_TRUE(std::regex_search(first.csp, m, std::regex("'nonce-([0-9a-f]{32})'")));
  EXPECT_NE(first.body.find("<style nonce=\"" + m[1].str() + "\">"), std::string::npos);
  EXPECT_EQ(first.body.find(kStyleNoncePlaceholder), std::string::npos);
  // The second answer must not repeat the first one's nonce, although both requests lead to the
  // same page.
  EXPECT_EQ(second.csp.find(m[1].str()), std::string::npos);

  auto missing = scheme.respond("/nope.js");
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.csp.find("default-src 'self' http://127.0.0.1:9"), std::string::npos);
  // Without a development server, its port from the configuration must not turn up in the policy.
  EXPECT_EQ(missing.csp.find("1420"), std::string::npos);
}

TEST(AppSchemeResponse, ADevelopmentServersPageGetsTheSamePolicyAndAFreshNonceOnEveryTag) {
  AppContext context = build_embedded_app_context();
  AppScheme scheme(context, "http://127.0.0.1:9", choose_page_source(true, context.config.dev_url));
  const std::string placeholder(kStyleNoncePlaceholder);
  // The placeholder stands on three tags, a script, a style and a meta, which gives the count of 3
  // expected below.
  std::string html = R"(<script type="module" src="/@vite/client" nonce=")" + placeholder +
                     R"("></script><style nonce=")" + placeholder + R"("></style><meta property="csp-nonce" nonce=")" +
                     placeholder + R"(">)";
  auto page = scheme.respond_forwarded(200, "text/html", html);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page.csp, m, std::regex("'nonce-([0-9a-f]{32})'")));
  EXPECT_EQ(page.body.find(placeholder), std::string::npos);
  std::size_t tags = 0;
  for (auto at = page.body.find("nonce=\"" + m[1].str() + "\""); at != std::string::npos;
       at = page.body.find("nonce=\"" + m[1].str() + "\"", at + 1)) {
    ++tags;
  }
  EXPECT_EQ(tags, 3u);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_NE(page.csp.find("connect-src 'self' http://127.0.0.1:9 http://127.0.0.1:1420 ws://127.0.0.1:1420;"),
            std::string::npos)
      << page.csp;
  EXPECT_EQ(page.csp.find("unsafe"), std::string::npos);

  // Only the HTML answer gets a nonce. A script's body passes through unchanged, yet its policy
  // still names the development server's websocket.
  auto script = scheme.respond_forwarded(200, "text/javascript", "export {};");
  EXPECT_EQ(script.body, "export {};");
  EXPECT_EQ(script.csp.find("nonce"), std::string::npos);
  EXPECT_NE(script.csp.find("ws://127.0.0.1:1420"), std::string::npos);
  auto missing = scheme.respond_forwarded(404, "text/plain", "");
  EXPECT_EQ(missing.status, 404);
}

}  // namespace
}  // namespace tessavolta::platform
