#include "netcode/UdpTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace netcode {

namespace {

// Fills `storage` for `address`; IPv4 peers of a dual-stack socket become ::ffff:a.b.c.d.
socklen_t ToSockaddr(const Address& address, bool mapToV6, sockaddr_storage& storage) {
  std::memset(&storage, 0, sizeof storage);
  if (address.type == AddressType::IPv4 && !mapToV6) {
    auto& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    in.sin_port = htons(address.port);
    std::memcpy(&in.sin_addr, address.bytes.data(), 4);
    return sizeof(sockaddr_in);
  }
  auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(address.port);
  if (address.type == AddressType::IPv4) {
    in6.sin6_addr.s6_addr[10] = 0xff;
    in6.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&in6.sin6_addr.s6_addr[12], address.bytes.data(), 4);
  } else {
    std::memcpy(&in6.sin6_addr, address.bytes.data(), 16);
  }
  return sizeof(sockaddr_in6);
}

Address FromSockaddr(const sockaddr_storage& storage) {
  Address out;
  if (storage.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
    out.type = AddressType::IPv4;
    std::memcpy(out.bytes.data(), &in.sin_addr, 4);
    out.port = ntohs(in.sin_port);
  } else if (storage.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
    out.port = ntohs(in6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      out.type = AddressType::IPv4;
      std::memcpy(out.bytes.data(), &in6.sin6_addr.s6_addr[12], 4);
    } else {
      out.type = AddressType::IPv6;
      std::memcpy(out.bytes.data(), &in6.sin6_addr, 16);
    }
  }
  return out;
}

std::string Failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<UdpTransport> UdpTransport::Open(const Address& bind, std::string* error,
                                                 const UdpOptions& options) {
  auto fail = [&](std::string message, int fd) -> std::unique_ptr<UdpTransport> {
    if (error != nullptr) *error = std::move(message);
    if (fd >= 0) close(fd);
    return nullptr;
  };
  if (!bind.Valid()) return fail("no address to bind", -1);
  const bool v6 = bind.type == AddressType::IPv6;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(Failure("socket"), -1);

  // Only the wildcard address [::] serves IPv4 peers too; a specific IPv6 address cannot.
  const bool wildcard6 = v6 && std::all_of(bind.bytes.begin(), bind.bytes.end(),
                                           [](std::uint8_t b) { return b == 0; });
  if (v6) {
    const int only = wildcard6 ? 0 : 1;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0) {
      return fail(Failure("IPV6_V6ONLY"), fd);
    }
  }
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options.sendBufferBytes,
                 sizeof options.sendBufferBytes) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBufferBytes,
                 sizeof options.receiveBufferBytes) != 0) {
    return fail(Failure("socket buffer size"), fd);
  }

  sockaddr_storage storage;
  const socklen_t length = ToSockaddr(bind, false, storage);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    return fail(Failure("bind"), fd);
  }
  sockaddr_storage bound;
  socklen_t boundLength = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
    return fail(Failure("getsockname"), fd);
  }
  Address local = FromSockaddr(bound);
  if (v6) local.type = AddressType::IPv6;  // keep [::] as asked, not unmapped
  return std::unique_ptr<UdpTransport>(new UdpTransport(fd, local, wildcard6));
}

UdpTransport::UdpTransport(int fd, Address local, bool dualStack)
    : fd_(fd), local_(local), dualStack_(dualStack) {}

UdpTransport::~UdpTransport() { close(fd_); }

bool UdpTransport::SendTo(const Address& to, std::span<const std::uint8_t> datagram) {
  if (to.type == AddressType::None) return false;
  const bool v6Socket = local_.type == AddressType::IPv6;
  if (!v6Socket && to.type != AddressType::IPv4) return false;
  if (v6Socket && to.type == AddressType::IPv4 && !dualStack_) return false;
  sockaddr_storage storage;
  const socklen_t length = ToSockaddr(to, v6Socket, storage);
  const ssize_t sent = sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&storage), length);
  return sent == static_cast<ssize_t>(datagram.size());
}

std::optional<std::size_t> UdpTransport::ReceiveFrom(Address& from,
                                                     std::span<std::uint8_t> buffer) {
  for (;;) {
    sockaddr_storage storage;
    socklen_t length = sizeof storage;
    const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&storage), &length);
    if (got >= 0) {
      from = FromSockaddr(storage);
      return static_cast<std::size_t>(got);
    }
    // ICMP errors (a peer's port closed) surface as ECONNREFUSED on Linux; they are not ours to
    // stop on, so read on. Anything else, including EAGAIN, means nothing more now.
    if (errno != ECONNREFUSED && errno != EINTR) return std::nullopt;
  }
}

}  // namespace netcode
