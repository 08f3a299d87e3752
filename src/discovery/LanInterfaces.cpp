/*
 * Reads the system's IPv4 interfaces into a plain list and answers questions about it: which
 * address to host on, where to broadcast from a given address, and whether a sender is on a
 * directly attached network. Addresses are converted to host byte order on the way in, so the mask
 * arithmetic works on ordinary integers. Apart from the PickLanAddress overload without arguments,
 * the questions work on a list the caller supplies.
 */
#include "discovery/LanInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>

namespace discovery {

namespace {

constexpr std::uint32_t kLoopbackNet = 0x7F000000u;
constexpr std::uint32_t kLoopbackMask = 0xFF000000u;

std::uint32_t FromSockaddr(const sockaddr* a) {
  return ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
}

}  // namespace

std::string Ipv4Text(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                (address >> 8) & 0xFFu, address & 0xFFu);
  return text;
}

std::optional<std::uint32_t> ParseIpv4(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

std::vector<Interface> ListInterfaces() {
  std::vector<Interface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // The system lists an entry per address and family, and an entry may have no address at all.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0) continue;
    Interface one;
    one.name = i->ifa_name != nullptr ? i->ifa_name : "";
    one.address = FromSockaddr(i->ifa_addr);
    // With no netmask given, all 32 bits count, so only the interface's own address matches it.
    one.netmask = i->ifa_netmask != nullptr ? FromSockaddr(i->ifa_netmask) : 0xFFFFFFFFu;
    one.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    // The flag is tested first because the system shares this field with the peer address of
    // point-to-point links.
    if ((i->ifa_flags & IFF_BROADCAST) != 0 && i->ifa_broadaddr != nullptr &&
        i->ifa_broadaddr->sa_family == AF_INET) {
      one.broadcast = FromSockaddr(i->ifa_broadaddr);
    }
    out.push_back(std::move(one));
  }
  freeifaddrs(list);
  return out;
}

LanAddress PickLanAddress(const std::vector<Interface>& interfaces) {
  for (const Interface& i : interfaces) {
    // The address is tested as well as the flag, so a 127.x.x.x address on another interface is
    // passed over too.
    if (i.loopback || !i.broadcast || (i.address & kLoopbackMask) == kLoopbackNet) continue;
    return {Ipv4Text(i.address), Ipv4Text(*i.broadcast), i.name, false};
  }
  return {"127.0.0.1", "127.255.255.255", "lo", true};
}

LanAddress PickLanAddress() { return PickLanAddress(ListInterfaces()); }

std::optional<std::string> BroadcastFor(const std::string& bindAddress,
                                        const std::vector<Interface>& interfaces) {
  const std::optional<std::uint32_t> bind = ParseIpv4(bindAddress);
  if (!bind) return std::nullopt;
  if ((*bind & kLoopbackMask) == kLoopbackNet) return "127.255.255.255";
  if (*bind == 0) return "255.255.255.255";
  for (const Interface& i : interfaces) {
    if (i.address == *bind && i.broadcast) return Ipv4Text(*i.broadcast);
  }
  return std::nullopt;
}

bool OnAttachedNetwork(std::uint32_t sender, const std::vector<Interface>& interfaces) {
  if ((sender & kLoopbackMask) == kLoopbackNet) return true;
  for (const Interface& i : interfaces) {
    if (sender == i.address || (i.netmask != 0 && (sender & i.netmask) == (i.address & i.netmask)))
      return true;
  }
  return false;
}

}  // namespace discovery
