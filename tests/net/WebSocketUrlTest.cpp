/*
 * Checks ParseWebSocketUrl from both sides with two tables of addresses. Accepted ones must split
 * into the expected scheme flag, host, port, target and Host header. Refused ones must return
 * nothing and leave a reason with a fixed prefix in the error string.
 */
#include <gtest/gtest.h>

#include "net/WebSocketUrl.h"

namespace net {
namespace {

struct GoodCase {
  const char* text;
  bool secure;
  const char* host;
  std::uint16_t port;
  const char* target;
  const char* hostHeader;
};

class ParseGoodUrl : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ParseGoodUrl, SplitsIntoParts) {
  const GoodCase& c = GetParam();
  std::string error;
  auto url = ParseWebSocketUrl(c.text, error);
  ASSERT_TRUE(url) << c.text << ": " << error;
  EXPECT_EQ(url->secure, c.secure);
  EXPECT_EQ(url->host, c.host);
  EXPECT_EQ(url->port, c.port);
  EXPECT_EQ(url->target, c.target);
  EXPECT_EQ(url->HostHeader(), c.hostHeader);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ParseGoodUrl,
    ::testing::Values(GoodCase{"ws://h:80/ws", false, "h", 80, "/ws", "h:80"},
                      GoodCase{"ws://localhost/ws", false, "localhost", 80, "/ws", "localhost:80"},
                      GoodCase{"wss://Router.Example.COM", true, "router.example.com", 443, "/",
                               "router.example.com:443"},
                      GoodCase{"WSS://a-b.example:8443/x/y?k=v&z", true, "a-b.example", 8443,
                               "/x/y?k=v&z", "a-b.example:8443"},
                      GoodCase{"ws://127.0.0.1:65535?q", false, "127.0.0.1", 65535, "/?q",
                               "127.0.0.1:65535"},
                      GoodCase{"ws://[::1]:9000/ws", false, "::1", 9000, "/ws", "[::1]:9000"},
                      GoodCase{"wss://[FE80::1]", true, "fe80::1", 443, "/", "[fe80::1]:443"}));

class ParseBadUrl : public ::testing::TestWithParam<std::string> {};

TEST_P(ParseBadUrl, IsRefusedWithReason) {
  std::string error;
  EXPECT_FALSE(ParseWebSocketUrl(GetParam(), error)) << GetParam();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(error.rfind("invalid WebSocket address: ", 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ParseBadUrl,
    ::testing::Values(
        "", "http://h/ws", "ws:/h/ws", "ws://", "ws:///ws", "ws://:80/ws", "ws://h:/ws",
        "ws://h:0/ws", "ws://h:65536/ws", "ws://h:8o/ws", "ws://h:+80/ws", "ws://user:pw@h/ws",
        "ws://h/ws#frag", "ws://h /ws", "ws://h/w s", std::string("ws://h/\x01", 8),
        "ws://h/\xc3\xa9", "ws://::1/ws", "ws://[::1/ws", "ws://[::1]x/ws", "ws://[zz::1]/ws",
        "ws://[fe80::1%25eth0]/ws", "ws://h..x/ws", "ws://-h/ws", "ws://h-/ws", "ws://h_x/ws",
        "ws://h./ws", "ws://10.1/ws", "ws://01.2.3.4/ws", "ws://1.2.3.256/ws", "ws://0x7f000001/ws",
        "ws://" + std::string(64, 'a') + ".example/ws", "ws://h/" + std::string(2050, 'p')));

}  // namespace
}  // namespace net
