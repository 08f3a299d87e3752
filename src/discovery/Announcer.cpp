/*
 * Owns one UDP socket bound to a chosen local address and sends encoded announcements from it to a
 * fixed broadcast target. Open must succeed before Send can do anything; each later Open starts by
 * closing the old socket. The sent and drop counts are not reset by Close or Open.
 */
#include "discovery/Announcer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "discovery/LanInterfaces.h"

namespace discovery {

Announcer::~Announcer() { Close(); }

void Announcer::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Announcer::Open(const std::string& fromAddress, const std::string& broadcastAddress,
                     std::uint16_t port, std::string& error) {
  Close();
  const auto from = ParseIpv4(fromAddress);
  const auto to = ParseIpv4(broadcastAddress);
  if (!from || !to || port == 0) {
    error = "announcement addresses: not IPv4 literals with a port";
    return false;
  }
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = std::string("announcement socket: ") + std::strerror(errno);
    return false;
  }
  const int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(*from);
  // Without SO_BROADCAST the system refuses to send to a broadcast address. The local port stays
  // 0, so the system picks a free one.
  if (setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    // The text is built before Close, because closing the socket may change errno.
    error = std::string("announcement socket: ") + std::strerror(errno);
    Close();
    return false;
  }
  to_ = *to;
  port_ = port;
  return true;
}

bool Announcer::Send(const Announcement& announcement, double now) {
  if (fd_ < 0) return false;
  Announcement::Bytes bytes{};
  const std::size_t size = announcement.Write(bytes);
  // A size of 0 is Write's sign for invalid fields, never an empty datagram to send.
  if (size == 0) {
    drops_.Drop("fields out of range", now);
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(to_);
  to.sin_port = htons(port_);
  if (sendto(fd_, bytes.data(), size, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) != static_cast<ssize_t>(size)) {
    drops_.Drop("socket refused the datagram", now);
    return false;
  }
  ++sent_;
  return true;
}

}  // namespace discovery
