/*
 * Follows the choice of where the page comes from: the command line sets a flag,
 * choose_page_source combines it with the configured URL, and the result shapes both request URLs
 * and the policy. Without the flag the embedded assets are used; with it, only a plain HTTP server
 * on the local machine is accepted.
 */
#include "platform/web/page_source.h"

#include <gtest/gtest.h>

#include "platform/app_config.h"
#include "platform/launch_options.h"
#include "platform/web/csp.h"

namespace tessavolta::platform {
namespace {

using nlohmann::json;

LaunchOptions parse(std::vector<std::string> args) {
  // The program name goes in first, as in a real argv. The pointers are taken only after this
  // insert, which can move the strings.
  args.insert(args.begin(), "tessavolta");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return parse_launch_options(static_cast<int>(argv.size()), argv.data());
}

TEST(PageSource, OnlyTheDevelopmentFlagTurnsToTheDevelopmentServer) {
  EXPECT_FALSE(parse({}).dev_server);
  EXPECT_FALSE(parse({"--automation"}).dev_server);
  // The flag takes no value, so this spelling does not turn it on.
  EXPECT_FALSE(parse({"--dev=1"}).dev_server);
  EXPECT_TRUE(parse({"--dev"}).dev_server);
  EXPECT_TRUE(parse({"--automation", "--dev"}).dev_server);
}

TEST(PageSource, ANormalStartServesTheEmbeddedAssetsWithTheConfiguredPolicy) {
  AppConfig config = AppConfig::parse(embedded_config_json());
  PageSource source = choose_page_source(false, config.dev_url);
  EXPECT_FALSE(source.dev_server);
  EXPECT_EQ(page_policy_directives(config.csp, source), config.csp);
  // Also without any development server configured.
  EXPECT_FALSE(choose_page_source(false, std::nullopt).dev_server);
  // With the flag off the URL is not judged: an https address, which is refused when the flag is
  // on, causes no error here.
  EXPECT_FALSE(choose_page_source(false, "https://example.com").dev_server);
}

TEST(PageSource, TheDevelopmentFlagUsesTheConfiguredLoopbackServer) {
  AppConfig config = AppConfig::parse(embedded_config_json());
  ASSERT_EQ(config.dev_url, "http://127.0.0.1:1420");
  PageSource source = choose_page_source(true, config.dev_url);
  EXPECT_EQ(source.dev_server, "http://127.0.0.1:1420");
  EXPECT_EQ(dev_server_url(source, "/index.html"), "http://127.0.0.1:1420/index.html");
  EXPECT_EQ(dev_server_url(source, "/src/main.tsx?t=17&import"), "http://127.0.0.1:1420/src/main.tsx?t=17&import");
  // An empty target still gets the slash that a request path needs.
  EXPECT_EQ(dev_server_url(source, ""), "http://127.0.0.1:1420/");
  // The trailing slash is dropped, since the paths appended later bring their own.
  EXPECT_EQ(choose_page_source(true, "http://localhost:5173/").dev_server, "http://localhost:5173");
  EXPECT_EQ(choose_page_source(true, "http://[::1]:1420").dev_server, "http://[::1]:1420");
}

TEST(PageSource, TheDevelopmentPolicyAddsOnlyTheServersOriginAndWebsocketToConnect) {
  AppConfig config = AppConfig::parse(embedded_config_json());
  PageSource source = choose_page_source(true, config.dev_url);
  // Only connect-src grows, by the HTTP origin and the same host and port as ws. The other
  // directives stay as configured, and build_csp then adds the nonce.
  json directives = page_policy_directives(config.csp, source);
  EXPECT_EQ(build_csp(directives, "http://127.0.0.1:4321", "n1"),
            "connect-src 'self' http://127.0.0.1:4321 http://127.0.0.1:1420 ws://127.0.0.1:1420; "
            "default-src 'self' http://127.0.0.1:4321; "
            "img-src 'self' http://127.0.0.1:4321 blob: data:; "
            "media-src 'self' http://127.0.0.1:4321; "
            "style-src 'self' http://127.0.0.1:4321 'nonce-n1'");
  // Without a list of its own, connecting falls back to the default sources:
  // the addition starts from them.
  json plain = {{"default-src", {"'self'"}}};
  // Starting from an empty list instead would lose 'self', because a connect-src of its own
  // replaces the fallback to default-src.
  EXPECT_EQ(
      page_policy_directives(plain, source),
      (json{{"default-src", {"'self'"}}, {"connect-src", {"'self'", "http://127.0.0.1:1420", "ws://127.0.0.1:1420"}}}));
}

TEST(PageSource, RefusesADevelopmentServerThatIsNotLocalPlainHttp) {
  // Two hosts merely begin with a loopback name, so a prefix comparison would let them in. Other
  // cases have no port, an empty port, a letter in the port, a path, a user name or no scheme.
  for (const char* url : {"https://127.0.0.1:1420", "http://example.com:1420", "http://10.0.0.1:1420",
                          "http://127.0.0.1.example.com:1420", "http://localhost.example.com:1420", "http://127.0.0.1",
                          "http://127.0.0.1:", "http://127.0.0.1:1420/app", "http://127.0.0.1:14a0",
                          "http://user@127.0.0.1:1420", "127.0.0.1:1420", ""}) {
    EXPECT_THROW(choose_page_source(true, std::string(url)), std::runtime_error) << url;
  }
  // The flag without a configured URL is an error, not a silent return to the embedded assets.
  EXPECT_THROW(choose_page_source(true, std::nullopt), std::runtime_error);
}

}  // namespace
}  // namespace tessavolta::platform
