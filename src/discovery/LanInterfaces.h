// This machine's IPv4 interfaces as the LAN host and the room list need them: the address to
// host on, its broadcast address, and whether a sender is on a network directly attached here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace discovery {

// IPv4 addresses in host byte order.
std::string Ipv4Text(std::uint32_t address);
std::optional<std::uint32_t> ParseIpv4(const std::string& text);

struct LanAddress {
  std::string address;    // dotted quad to bind and to show
  std::string broadcast;  // where announcements go
  std::string interface;  // e.g. "eth0"; "lo" for the fallback
  bool loopback = false;  // no network found: only this machine can join
};

struct Interface {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t netmask = 0;
  std::optional<std::uint32_t> broadcast;
  bool loopback = false;
};

// The IPv4 interfaces that are up, in the system's order.
std::vector<Interface> ListInterfaces();

// The first interface that is up, not loopback and has a broadcast address; else loopback
// (127.0.0.1, announced to 127.255.255.255).
LanAddress PickLanAddress(const std::vector<Interface>& interfaces);
LanAddress PickLanAddress();

// Where announcements from a server bound to `bindAddress` go: 127.255.255.255 for loopback,
// 255.255.255.255 for 0.0.0.0, else the broadcast address of the interface holding it.
std::optional<std::string> BroadcastFor(const std::string& bindAddress,
                                        const std::vector<Interface>& interfaces);

// True when `sender` is this machine (loopback or one of its addresses) or on the network of
// one of its interfaces.
bool OnAttachedNetwork(std::uint32_t sender, const std::vector<Interface>& interfaces);

}  // namespace discovery
