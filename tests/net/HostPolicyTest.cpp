#include <gtest/gtest.h>

#include "net/HostPolicy.h"
#include "net/WebSocketUrl.h"

namespace net {
namespace {

struct HostCase {
  const char* host;
  bool local;
};

class IsLocalHostTable : public ::testing::TestWithParam<HostCase> {};

TEST_P(IsLocalHostTable, ClassifiesHost) {
  EXPECT_EQ(IsLocalHost(GetParam().host), GetParam().local) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, IsLocalHostTable,
    ::testing::Values(
        // Loopback names and ranges.
        HostCase{"localhost", true}, HostCase{"LocalHost", true}, HostCase{"127.0.0.1", true},
        HostCase{"127.255.255.254", true}, HostCase{"::1", true}, HostCase{"[::1]", true},
        HostCase{"0:0:0:0:0:0:0:1", true},
        // Private IPv4 ranges and their edges.
        HostCase{"10.0.0.0", true}, HostCase{"10.255.255.255", true}, HostCase{"172.16.0.1", true},
        HostCase{"172.31.255.255", true}, HostCase{"172.15.255.255", false},
        HostCase{"172.32.0.0", false}, HostCase{"192.168.0.1", true},
        HostCase{"192.169.0.1", false}, HostCase{"192.167.255.255", false},
        HostCase{"11.0.0.1", false}, HostCase{"8.8.8.8", false}, HostCase{"0.0.0.0", false},
        HostCase{"169.254.1.1", false},
        // IPv6 unique-local and link-local, and their neighbours.
        HostCase{"fc00::1", true}, HostCase{"fdff:ffff::1", true}, HostCase{"fe80::1", true},
        HostCase{"febf:ffff::1", true}, HostCase{"fec0::1", false}, HostCase{"fbff::1", false},
        HostCase{"2001:db8::1", false}, HostCase{"::", false},
        // IPv4-mapped IPv6 follows the IPv4 rule.
        HostCase{"::ffff:192.168.1.1", true}, HostCase{"::ffff:127.0.0.1", true},
        HostCase{"::ffff:8.8.8.8", false},
        // Text a resolver might read as another address, and ordinary names, are not local.
        HostCase{"010.0.0.1", false}, HostCase{"10.1", false}, HostCase{"127.1", false},
        HostCase{"0x7f000001", false}, HostCase{"2130706433", false},
        HostCase{"127.0.0.1.nip.io", false}, HostCase{"localhost.example.com", false},
        HostCase{"example.com", false}, HostCase{"", false}, HostCase{"fe80::1%eth0", false}));

struct PolicyCase {
  const char* url;
  bool allowInsecureRemote;
  bool refused;
};

class CleartextPolicyTable : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(CleartextPolicyTable, RefusesOnlyRemoteCleartext) {
  std::string error;
  auto url = ParseWebSocketUrl(GetParam().url, error);
  ASSERT_TRUE(url) << error;
  auto refusal = CheckCleartextPolicy(*url, GetParam().allowInsecureRemote);
  EXPECT_EQ(refusal.has_value(), GetParam().refused) << GetParam().url;
  if (refusal) {
    EXPECT_NE(refusal->find("wss://"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find("router.example.com"), std::string::npos) << *refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(Urls, CleartextPolicyTable,
                         ::testing::Values(PolicyCase{"ws://router.example.com/ws", false, true},
                                           PolicyCase{"ws://router.example.com/ws", true, false},
                                           PolicyCase{"wss://router.example.com/ws", false, false},
                                           PolicyCase{"ws://127.0.0.1:8080/ws", false, false},
                                           PolicyCase{"ws://192.168.1.5/ws", false, false},
                                           PolicyCase{"ws://[::1]:9000/ws", false, false}));

}  // namespace
}  // namespace net
