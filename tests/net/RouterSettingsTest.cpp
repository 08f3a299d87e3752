/*
 * Checks how router settings are put together from defaults, stored preferences and the command
 * line, and when they are refused. Most tests call Resolve(), which gives back either complete
 * settings or nothing plus an error text, and then compare host, ports, path and the TLS choice. A
 * table of addresses covers parsing and the rule for unencrypted connections. The last test
 * follows settings through Apply() into the static NetworkManager fields and has to restore those
 * by hand, because they outlive the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/Prefs.h"
#include "net/NetworkManager.h"
#include "net/RouterSettings.h"

namespace net {
namespace {

// One row of the address table. In a refused row the host, port, path and tls values are
// placeholders, since the test returns before comparing them.
struct UrlCase {
  const char* name;
  const char* url;
  bool allowInsecure;
  // Expected outcome; an empty `refusedContains` means accepted.
  const char* host;
  int port;
  const char* path;
  bool tls;
  const char* refusedContains;
};

class RouterSettingsUrlTest : public ::testing::TestWithParam<UrlCase> {
 protected:
  // A stored address would be used whenever the command line gives none, so each case starts by
  // pointing the preferences away from earlier state.
  void SetUp() override { engine::Prefs::UseFile({}); }
};

TEST_P(RouterSettingsUrlTest, ResolvesAddressAndAppliesTheCleartextRule) {
  const UrlCase& c = GetParam();
  RouterCommandLine commandLine;
  commandLine.url = c.url;
  commandLine.allowInsecure = c.allowInsecure;
  std::string error;
  const std::optional<RouterSettings> settings = RouterSettings::Resolve(commandLine, error);
  // An accepted row has "" here, so its first character is the terminator. A refused row must
  // yield no settings and also an error containing the given text.
  if (c.refusedContains[0] != '\0') {
    EXPECT_FALSE(settings.has_value());
    EXPECT_NE(error.find(c.refusedContains), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(settings.has_value()) << error;
  EXPECT_EQ(settings->host, c.host);
  EXPECT_EQ(settings->port, c.port);
  // No alternative port is given in these cases, so it follows the main one: port 8080 gives 8080
  // for both.
  EXPECT_EQ(settings->altPort, c.port);
  EXPECT_EQ(settings->path, c.path);
  EXPECT_EQ(settings->UseTls(), c.tls);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RouterSettingsUrlTest,
    ::testing::Values(
        UrlCase{"Loopback", "ws://127.0.0.1:8080/ws", false, "127.0.0.1", 8080, "/ws", false, ""},
        UrlCase{"Localhost", "ws://localhost/r", false, "localhost", 80, "/r", false, ""},
        UrlCase{"Lan", "ws://192.168.1.20:9000/ws", false, "192.168.1.20", 9000, "/ws", false, ""},
        UrlCase{"RemoteTls", "wss://router.example.org/ws", false, "router.example.org", 443, "/ws",
                true, ""},
        UrlCase{"RemoteCleartextRefused", "ws://router.example.org/ws", false, "", 0, "", false,
                "wss://"},
        UrlCase{"PublicIpCleartextRefused", "ws://8.8.8.8:80/ws", false, "", 0, "", false,
                "wss://"},
        UrlCase{"RemoteCleartextOptIn", "ws://router.example.org:81/ws", true, "router.example.org",
                81, "/ws", false, ""},
        UrlCase{"Malformed", "http://router.example.org/ws", false, "", 0, "", false,
                "bad --router address"},
        UrlCase{"QueryRefused", "wss://router.example.org/ws?a=1", false, "", 0, "", false,
                "query"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RouterSettingsTest, DefaultsAreLoopbackPortEightyAndPathWs) {
  engine::Prefs::UseFile({});
  std::string error;
  const auto settings = RouterSettings::Resolve({}, error);
  ASSERT_TRUE(settings.has_value()) << error;
  EXPECT_EQ(settings->host, "127.0.0.1");
  EXPECT_EQ(settings->port, 80);
  EXPECT_EQ(settings->altPort, 80);
  EXPECT_EQ(settings->path, "/ws");
  EXPECT_FALSE(settings->UseTls());
}

TEST(RouterSettingsTest, HostWithoutSchemeGetsTlsOutsideTheLan) {
  RouterSettings settings;
  settings.host = "router.example.org";
  EXPECT_TRUE(settings.UseTls());
  EXPECT_FALSE(settings.Check().has_value());
  settings.host = "10.1.2.3";
  EXPECT_FALSE(settings.UseTls());
}

// The first Resolve() shows that the stored values are really used. The second runs with them
// still in place, so the different results can only come from the command line.
TEST(RouterSettingsTest, CommandLineOverridesStoredPreferences) {
  engine::Prefs::UseFile({});
  engine::Prefs::Shared().SetString(RouterSettings::kUrlKey, "wss://stored.example.org:7000/s");
  engine::Prefs::Shared().SetInt(RouterSettings::kAltPortKey, 7001);
  std::string error;
  auto stored = RouterSettings::Resolve({}, error);
  ASSERT_TRUE(stored.has_value()) << error;
  EXPECT_EQ(stored->host, "stored.example.org");
  EXPECT_EQ(stored->port, 7000);
  EXPECT_EQ(stored->altPort, 7001);
  EXPECT_EQ(stored->path, "/s");

  RouterCommandLine commandLine;
  commandLine.url = "ws://127.0.0.1:9000/ws";
  commandLine.altPort = 9001;
  auto given = RouterSettings::Resolve(commandLine, error);
  ASSERT_TRUE(given.has_value()) << error;
  EXPECT_EQ(given->host, "127.0.0.1");
  EXPECT_EQ(given->port, 9000);
  EXPECT_EQ(given->altPort, 9001);
  EXPECT_FALSE(given->UseTls());
}

// A bad stored address is passed over and the defaults apply, whereas the same mistake on the
// command line is refused, as the "Malformed" row above shows.
TEST(RouterSettingsTest, MalformedStoredAddressKeepsDefaults) {
  engine::Prefs::UseFile({});
  engine::Prefs::Shared().SetString(RouterSettings::kUrlKey, "not an address");
  std::string error;
  const auto settings = RouterSettings::Resolve({}, error);
  ASSERT_TRUE(settings.has_value()) << error;
  EXPECT_EQ(settings->host, "127.0.0.1");
}

TEST(RouterSettingsTest, BadPortsAndMissingCertificateFileAreRefused) {
  engine::Prefs::UseFile({});
  std::string error;
  RouterCommandLine badAlt;
  // Above 65535, the highest port number; the error is expected to quote the permitted range.
  badAlt.altPort = 70000;
  EXPECT_FALSE(RouterSettings::Resolve(badAlt, error).has_value());
  EXPECT_NE(error.find("1..65535"), std::string::npos);

  // A fresh command line, so that the bad port above cannot be the cause of this refusal.
  RouterCommandLine missingCa;
  missingCa.caFile = "/nonexistent/skarvel-ca.pem";
  EXPECT_FALSE(RouterSettings::Resolve(missingCa, error).has_value());
  EXPECT_NE(error.find("certificate file"), std::string::npos);
}

TEST(RouterSettingsTest, CertificateFileIsReadAndApplyConfiguresTheConnection) {
  engine::Prefs::UseFile({});
  const auto file = std::filesystem::temp_directory_path() / "skarvel-router-settings-ca.pem";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Resolve() reads it.
  std::ofstream(file) << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  RouterCommandLine commandLine;
  commandLine.url = "wss://router.example.org:8443/game";
  commandLine.caFile = file.string();
  std::string error;
  const auto settings = RouterSettings::Resolve(commandLine, error);
  // Removed before the first assertion so that a failure leaves no file behind. The settings hold
  // the text itself and no longer need it.
  std::filesystem::remove(file);
  ASSERT_TRUE(settings.has_value()) << error;
  EXPECT_NE(settings->extraCaPem.find("BEGIN CERTIFICATE"), std::string::npos);

  settings->Apply();
  EXPECT_EQ(NetworkManager::HostName, "router.example.org");
  EXPECT_TRUE(NetworkManager::Secure);
  EXPECT_EQ(NetworkManager::DefaultPort, 8443);
  EXPECT_EQ(NetworkManager::DefaultAltPort, 8443);
  EXPECT_EQ(NetworkManager::DefaultPath, "/game");
  EXPECT_NE(NetworkManager::SocketFactory, nullptr);
  // These are static fields shared by every test in the process. Dropping the factory and
  // restoring host, ports, path and the secure flag keeps later tests from dialling
  // router.example.org.
  NetworkManager::SocketFactory.reset();
  NetworkManager::HostName = "127.0.0.1";
  NetworkManager::Secure = false;
  NetworkManager::DefaultPort = NetworkManager::DefaultAltPort = 80;
  NetworkManager::DefaultPath = "/ws";
}

}  // namespace
}  // namespace net
