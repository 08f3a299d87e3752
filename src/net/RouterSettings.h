#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/RouterCommandLine.h"

namespace net {

// Where the router is and how to reach it: host, the two ports, the path, and whether to speak
// TLS. Read from the preferences, then from the command line (which wins), checked, and applied
// to the router connection before it is first made.
//
// TLS rule: the new-game answer carries game-server keys, so cleartext ws:// is used only for
// hosts on this machine or the local network. Without an address (only a host), the scheme
// follows the host: wss:// for any host outside them; an explicit ws:// address to such a host
// is refused unless `allowInsecureRemote` is set.
struct RouterSettings {
  static constexpr const char* kUrlKey = "router_url";
  static constexpr const char* kAltPortKey = "router_alt_port";

  std::string host = "127.0.0.1";
  int port = 80;
  int altPort = 80;
  std::string path = "/ws";
  // Unset: decided by the host (cleartext only for local hosts).
  std::optional<bool> secure;
  bool allowInsecureRemote = false;
  // Extra trusted certificate authorities (PEM text) for wss://, for a router with its own CA.
  std::string extraCaPem;

  // Takes "ws[s]://host[:port][/path]"; a missing port is 80 for ws:// and 443 for wss://, and
  // the alternative port follows it unless given separately. False, with a reason for people
  // in `error`, for a malformed address.
  bool SetUrl(std::string_view url, std::string& error);
  // Applies the stored "router_url" and "router_alt_port" when present; a malformed stored
  // address is ignored with a log line (the defaults stay).
  void LoadPrefs();
  // The reason this configuration must not be used, or nothing: an unencrypted address to a
  // host outside this machine and the local network without the opt-in, or a port out of range.
  std::optional<std::string> Check() const;
  bool UseTls() const;
  // Makes the router connection (made from now on) use these settings and a real WebSocket.
  void Apply() const;

  // The settings in force: defaults, then the stored preferences, then `commandLine` (its
  // empty fields change nothing), checked. Nothing, with a reason for people in `error`, when
  // the result must not be used.
  static std::optional<RouterSettings> Resolve(const RouterCommandLine& commandLine,
                                               std::string& error);
};

}  // namespace net
