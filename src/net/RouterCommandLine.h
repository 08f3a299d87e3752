#pragma once

#include <string>

namespace net {

// What the user gave on the command line about the router; empty fields change nothing.
struct RouterCommandLine {
  std::string url;             // --router ws[s]://host[:port][/path]
  int altPort = 0;             // --router-alt-port; 0: none given
  bool allowInsecure = false;  // --router-insecure: allow ws:// to a host outside the LAN
  std::string caFile;          // --router-ca: PEM file of extra trusted authorities
};

}  // namespace net
