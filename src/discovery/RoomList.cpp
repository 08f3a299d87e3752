/*
 * Listens for broadcast announcements and keeps a list of the rooms heard recently. Poll drains
 * the socket without blocking, passes each IPv4 datagram to Take, which filters, decodes and
 * merges it, and then removes rooms that have gone quiet. A change counter rises when a room is
 * added or its content differs, and once for each Poll that removes any. Close leaves the list
 * alone; its rooms expire through later polls.
 */
#include "discovery/RoomList.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace discovery {

std::string FoundRoom::RouterUrl() const {
  return "ws://" + AddressText() + ":" + std::to_string(announcement.routerPort) + "/ws";
}

RoomList::~RoomList() { Close(); }

void RoomList::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  port_ = 0;
}

bool RoomList::Open(std::uint16_t port, std::string& error) {
  Close();
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // Several listeners on one machine (two clients, a client next to a host) each get every
  // broadcast.
  const int on = 1;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(port);
  if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    error = "port " + std::to_string(port) + ": " + std::strerror(errno);
    Close();
    return false;
  }
  port_ = port;
  return true;
}

void RoomList::Poll(double now) {
  if (fd_ >= 0) {
    if (now - interfacesAt_ >= kInterfaceRefreshSeconds) {
      interfaces_ = ListInterfaces();
      interfacesAt_ = now;
    }
    // One byte more than the largest announcement, so a longer datagram shows as one.
    std::array<std::uint8_t, Announcement::kMaxSize + 1> buffer{};
    // The cap keeps a flood of datagrams from holding the caller here; what is left waits in the
    // socket for the next poll.
    for (int i = 0; i < kMaxPerPoll; ++i) {
      sockaddr_in from{};
      // Set anew for each datagram, because recvfrom overwrites it with the length of the sender's
      // address.
      socklen_t fromLength = sizeof from;
      const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got < 0) break;  // nothing more now (or an error the next poll meets again)
      if (from.sin_family != AF_INET) {
        drops_.Drop("sender not IPv4", now);
        continue;
      }
      // MSG_TRUNC makes `got` the datagram's real length, which can exceed the buffer. A 200-byte
      // datagram is cut to the buffer's 52, still over the limit of 51, so Read refuses it as too
      // long.
      const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(got), buffer.size());
      Take({buffer.data(), size}, ntohl(from.sin_addr.s_addr), now);
    }
  }
  // Runs even when the socket is closed, so old rooms still disappear.
  const std::size_t gone =
      std::erase_if(rooms_, [now](const FoundRoom& r) { return now - r.heardAt > kExpirySeconds; });
  if (gone > 0) ++changes_;
}

void RoomList::Take(std::span<const std::uint8_t> datagram, std::uint32_t sender, double now) {
  if (!OnAttachedNetwork(sender, interfaces_)) {
    drops_.Drop("sender not on this network", now);
    return;
  }
  const char* reason = "unreadable";
  std::optional<Announcement> read = Announcement::Read(datagram, &reason);
  if (!read) {
    drops_.Drop(reason, now);
    return;
  }
  // A room is known by sender, port and code together; a new name or player count updates the
  // entry instead of adding a second one.
  const auto same = std::find_if(rooms_.begin(), rooms_.end(), [&](const FoundRoom& r) {
    return r.address == sender && r.announcement.routerPort == read->routerPort &&
           r.announcement.roomCode == read->roomCode;
  });
  if (same != rooms_.end()) {
    // Compared before the move below empties `read`. An identical repeat only renews the time
    // heard and does not count as a change.
    if (!(same->announcement == *read)) ++changes_;
    same->announcement = std::move(*read);
    same->heardAt = now;
    return;
  }
  // Checked after the search, so a full list still refreshes the rooms it already holds.
  if (rooms_.size() >= kMaxRooms) {
    drops_.Drop("room list full", now);
    return;
  }
  rooms_.push_back(FoundRoom{sender, std::move(*read), now, now});
  ++changes_;
}

}  // namespace discovery
