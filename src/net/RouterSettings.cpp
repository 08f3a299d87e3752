/*
 * Works out which router to use and whether that choice is acceptable. Resolve lays the stored
 * preferences and then the command line over the defaults, loads an optional certificate file and
 * has Check judge the result. Apply copies the values into NetworkManager's static fields, where
 * managers pick them up; it does not check them again, so call it on settings that passed Check.
 */
#include "net/RouterSettings.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/Log.h"
#include "engine/Prefs.h"
#include "net/HostPolicy.h"
#include "net/NetworkManager.h"
#include "net/WebSocketRouterSocketFactory.h"
#include "net/WebSocketUrl.h"

namespace net {
namespace {

bool ValidPort(int port) { return port >= 1 && port <= 65535; }

constexpr std::uintmax_t kMaxCaFileBytes = 1 << 20;

// Measures the file first and then requires exactly that many bytes, so a file that shrinks in
// between is an error. Exactly 1 MiB is still accepted. After a failed read `pem` may already be
// resized, so callers must discard it.
bool ReadCaFile(const std::string& path, std::string& pem, std::string& error) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxCaFileBytes) {
    error = "cannot use the router certificate file " + path +
            (ec ? ": " + ec.message() : ": larger than 1 MiB");
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open the router certificate file " + path;
    return false;
  }
  pem.resize(static_cast<std::size_t>(size));
  const std::size_t read = std::fread(pem.data(), 1, pem.size(), file);
  std::fclose(file);
  if (read != pem.size()) {
    error = "cannot read the router certificate file " + path;
    return false;
  }
  return true;
}

}  // namespace

// Every check comes before the first assignment, so a rejected address leaves the settings as they
// were.
bool RouterSettings::SetUrl(std::string_view url, std::string& error) {
  const std::optional<WebSocketUrl> parsed = ParseWebSocketUrl(url, error);
  if (!parsed) return false;
  if (parsed->target.find('?') != std::string::npos) {
    error = "the router address must not carry a query";
    return false;
  }
  // Must be evaluated before `port` changes. With ports 80 and 80, an address with port 9000 moves
  // both to 9000; with 80 and 8080, the alternative stays 8080.
  const bool altFollows = altPort == port;
  host = parsed->host;
  port = parsed->port;
  if (altFollows) altPort = port;
  path = parsed->target;
  secure = parsed->secure;
  return true;
}

void RouterSettings::LoadPrefs() {
  if (engine::Prefs::Shared().HasKey(kUrlKey)) {
    std::string error;
    if (!SetUrl(engine::Prefs::Shared().GetString(kUrlKey), error)) {
      engine::Log::Warning("router: stored address ignored: %s", error.c_str());
    }
  }
  // Read after the address, so a stored alternative port overrides one that merely followed the
  // main port.
  if (engine::Prefs::Shared().HasKey(kAltPortKey))
    altPort = engine::Prefs::Shared().GetInt(kAltPortKey, altPort);
}

bool RouterSettings::UseTls() const { return secure.value_or(!IsLocalHost(host)); }

std::optional<std::string> RouterSettings::Check() const {
  if (!ValidPort(port) || !ValidPort(altPort)) return "router ports must be within 1..65535";
  if (!UseTls() && !allowInsecureRemote && !IsLocalHost(host)) {
    return "refusing the unencrypted router address ws://" + host +
           ": the router sends game keys, so a host outside this machine and the local network "
           "needs wss://; use wss:// or pass the explicit insecure-remote opt-in";
  }
  return std::nullopt;
}

void RouterSettings::Apply() const {
  NetworkManager::HostName = host;
  NetworkManager::Secure = UseTls();
  NetworkManager::DefaultPort = port;
  NetworkManager::DefaultAltPort = altPort;
  NetworkManager::DefaultPath = path;
  WebSocketClient::Options options;
  options.allowInsecureRemote = allowInsecureRemote;
  options.extraCaPem = extraCaPem;
  NetworkManager::SocketFactory = std::make_shared<WebSocketRouterSocketFactory>(options);
}

std::optional<RouterSettings> RouterSettings::Resolve(const RouterCommandLine& commandLine,
                                                      std::string& error) {
  RouterSettings settings;
  settings.LoadPrefs();
  // A bad address here ends the whole resolution, whereas LoadPrefs only logs a bad stored one.
  if (!commandLine.url.empty() && !settings.SetUrl(commandLine.url, error)) {
    error = "bad --router address: " + error;
    return std::nullopt;
  }
  // Comes after SetUrl so that the given port wins over one that followed the address. A negative
  // number also passes this test and is then refused by Check.
  if (commandLine.altPort != 0) settings.altPort = commandLine.altPort;
  settings.allowInsecureRemote = commandLine.allowInsecure;
  if (!commandLine.caFile.empty() && !ReadCaFile(commandLine.caFile, settings.extraCaPem, error)) {
    return std::nullopt;
  }
  if (auto refusal = settings.Check()) {
    error = *refusal;
    return std::nullopt;
  }
  return settings;
}

}  // namespace net
