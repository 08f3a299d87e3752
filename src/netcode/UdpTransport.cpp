/*
 * Sends and receives datagrams over one non-blocking UDP socket, either IPv4, IPv6 only, or
 * dual-stack when bound to [::]. Open configures and binds the socket and hands the descriptor to
 * the transport, whose destructor closes it. On a wildcard socket with the option set, ReceiveFrom
 * also learns which local address each datagram was sent to and stores it per peer in a fixed-size
 * hash table. SendTo looks the peer up there and answers from that same address; for a peer it
 * does not find, the kernel chooses the source.
 */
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
  // The zeroes matter beyond tidiness: they supply the first ten bytes of a mapped address and
  // leave scope and flow fields unset. Address bytes are copied as they are, while the port is
  // converted from host order.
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

// Reverses ToSockaddr. A family other than the two handled leaves the address as
// default-constructed.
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
    // IPv4 peers of a dual-stack socket are turned back into plain IPv4, so a peer compares equal
    // however the socket received it.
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

// Evaluated as an argument of fail, so errno is turned into text before fail closes the descriptor
// and could change it.
std::string Failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<UdpTransport> UdpTransport::Open(const Address& bind, std::string* error,
                                                 const UdpOptions& options) {
  // Until the transport is constructed Open owns the descriptor, so each failure after socket()
  // must pass it here to be closed; -1 means there is none yet.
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
    // Set explicitly in both cases, because the system-wide default for this option can be
    // configured either way.
    const int only = wildcard6 ? 0 : 1;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0) {
      return fail(Failure("IPV6_V6ONLY"), fd);
    }
  }
  // An IPv4 address uses only the first 4 bytes, so the other 12 are not looked at.
  const bool wildcard = std::all_of(bind.bytes.begin(), bind.bytes.begin() + (v6 ? 16 : 4),
                                    [](std::uint8_t b) { return b == 0; });
  // A socket bound to one specific address already sends from it, so only a wildcard bind needs
  // the table.
  const bool replyFromReached = options.replyFromReachedAddress && wildcard;
  if (replyFromReached) {
    // The destination of each datagram arrives as ancillary data (for a dual-stack socket,
    // IPv4 destinations as v4-mapped IPv6).
    const int on = 1;
    const int result = v6 ? setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on)
                          : setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    if (result != 0) return fail(Failure("PKTINFO"), fd);
  }
  // Linux silently caps these at its system limits, so success does not prove that the full size
  // was granted.
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options.sendBufferBytes,
                 sizeof options.sendBufferBytes) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBufferBytes,
                 sizeof options.receiveBufferBytes) != 0) {
    return fail(Failure("socket buffer size"), fd);
  }

  sockaddr_storage storage;
  // No mapping here: the address must have the same family the socket was created with.
  const socklen_t length = ToSockaddr(bind, false, storage);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    return fail(Failure("bind"), fd);
  }
  sockaddr_storage bound;
  socklen_t boundLength = sizeof bound;
  // Reads back what was really bound, which is how a requested port 0 becomes the port the kernel
  // picked.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
    return fail(Failure("getsockname"), fd);
  }
  Address local = FromSockaddr(bound);
  if (v6) local.type = AddressType::IPv6;  // keep [::] as asked, not unmapped
  return std::unique_ptr<UdpTransport>(new UdpTransport(fd, local, wildcard6, replyFromReached));
}

UdpTransport::UdpTransport(int fd, Address local, bool dualStack, bool replyFromReached)
    : fd_(fd), local_(local), dualStack_(dualStack), replyFromReached_(replyFromReached) {
  // Without the option the pointer stays null, which makes FindReached miss and SendTo use plain
  // sendto.
  if (replyFromReached_) reached_ = std::make_unique<std::array<Reached, kReachedEntries>>();
}

// Gives the first table position to probe for a peer. The port goes in low byte first: 40000 is
// 0x9c40, so 0x40 and then 0x9c are mixed in.
std::size_t UdpTransport::ReachedSlot(const Address& peer) const {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over address and port
  const std::size_t n = peer.type == AddressType::IPv6 ? 16 : 4;
  for (std::size_t i = 0; i < n; ++i) hash = (hash ^ peer.bytes[i]) * 1099511628211ull;
  hash = (hash ^ (peer.port & 0xff)) * 1099511628211ull;
  hash = (hash ^ (peer.port >> 8)) * 1099511628211ull;
  return static_cast<std::size_t>(hash % kReachedEntries);
}

// Checks kReachedProbe neighbouring entries, wrapping at the table's end, the same ones
// RememberReached may write. A lookup does not renew lastUse; only receiving from the peer does.
const UdpTransport::Reached* UdpTransport::FindReached(const Address& peer) const {
  if (!reached_) return nullptr;
  const std::size_t first = ReachedSlot(peer);
  for (std::size_t i = 0; i < kReachedProbe; ++i) {
    const Reached& entry = (*reached_)[(first + i) % kReachedEntries];
    if (entry.peer.Valid() && entry.peer == peer) return &entry;
  }
  return nullptr;
}

// Stores the local address a peer last wrote to, replacing another peer's entry when the probed
// range is full. An evicted peer is still answered, but from a source the kernel picks until it
// writes again. Needs the table, so it may run only when replyFromReached_ is set.
void UdpTransport::RememberReached(const Address& peer, const Address& local,
                                   unsigned interfaceIndex) {
  const std::size_t first = ReachedSlot(peer);
  Reached* target = nullptr;  // the peer's own entry, else a free one, else the least used
  for (std::size_t i = 0; i < kReachedProbe; ++i) {
    Reached& entry = (*reached_)[(first + i) % kReachedEntries];
    // Checked through the whole range even after a free entry was seen, so a peer never gets a
    // second entry beside its own.
    if (entry.peer.Valid() && entry.peer == peer) {
      target = &entry;
      break;
    }
    // The first free entry, once chosen, is kept. With no free one the smallest lastUse wins:
    // among 7, 3 and 9 the entry with 3 is replaced.
    if (target == nullptr ||
        (target->peer.Valid() && (!entry.peer.Valid() || entry.lastUse < target->lastUse))) {
      target = &entry;
    }
  }
  target->peer = peer;
  target->local = local;
  target->interfaceIndex = interfaceIndex;
  target->lastUse = ++useCounter_;
}

UdpTransport::~UdpTransport() { close(fd_); }

bool UdpTransport::SendTo(const Address& to, std::span<const std::uint8_t> datagram) {
  if (to.type == AddressType::None) return false;
  // Open forces this type to IPv6 for every IPv6 socket, so it tells the socket's family reliably.
  const bool v6Socket = local_.type == AddressType::IPv6;
  if (!v6Socket && to.type != AddressType::IPv4) return false;
  // An IPv6 socket bound to a specific address was made IPv6 only, so it has no way to reach an
  // IPv4 peer.
  if (v6Socket && to.type == AddressType::IPv4 && !dualStack_) return false;
  sockaddr_storage storage;
  const socklen_t length = ToSockaddr(to, v6Socket, storage);
  const Reached* reached = FindReached(to);
  if (reached == nullptr) {
    const ssize_t sent = sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&storage), length);
    // A failed send returns -1 and so also compares unequal, including when the send buffer is
    // full and the call would have blocked.
    return sent == static_cast<ssize_t>(datagram.size());
  }
  // From the address the peer wrote to.
  iovec part{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
  // Sized for in6_pktinfo, the larger of the two structures, so either fits. The alignment is
  // needed because a cmsghdr is written at its start.
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(in6_pktinfo))> control{};
  msghdr message{};
  message.msg_name = &storage;
  message.msg_namelen = length;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  cmsghdr* header = reinterpret_cast<cmsghdr*>(control.data());
  if (v6Socket) {
    in6_pktinfo info{};
    sockaddr_storage source;
    // Mapped to IPv6 because a dual-stack socket expects even an IPv4 source in the form
    // ::ffff:a.b.c.d. Only the address is used; the port stays the bound one.
    ToSockaddr(reached->local, true, source);
    info.ipi6_addr = reinterpret_cast<const sockaddr_in6&>(source).sin6_addr;
    info.ipi6_ifindex = reached->interfaceIndex;
    header->cmsg_level = IPPROTO_IPV6;
    header->cmsg_type = IPV6_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    message.msg_controllen = CMSG_SPACE(sizeof info);
  } else {
    in_pktinfo info{};
    // When sending, ipi_spec_dst selects the source address. The interface index stays 0, which
    // leaves the interface to routing.
    std::memcpy(&info.ipi_spec_dst, reached->local.bytes.data(), 4);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    // Must cover just the control message written, which for IPv4 is shorter than the buffer.
    message.msg_controllen = CMSG_SPACE(sizeof info);
  }
  const ssize_t sent = sendmsg(fd_, &message, MSG_NOSIGNAL);
  return sent == static_cast<ssize_t>(datagram.size());
}

// Finds the destination of a datagram just received among its control messages and remembers it
// for the sender. When none is present, an earlier entry for that peer stays as it was.
void UdpTransport::NoteDestination(msghdr& message, const Address& from) {
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      // Copied out rather than read in place, as CMSG_DATA need not be aligned for the structure.
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      Address local;
      local.type = AddressType::IPv4;
      std::memcpy(local.bytes.data(), &info.ipi_addr, 4);
      RememberReached(from, local, 0);
      return;
    }
    if (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info;
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      sockaddr_storage storage{};
      auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
      in6.sin6_family = AF_INET6;
      in6.sin6_addr = info.ipi6_addr;
      // A link-local address is only ours on its interface: keep the index with it.
      const unsigned index = IN6_IS_ADDR_LINKLOCAL(&info.ipi6_addr) ? info.ipi6_ifindex : 0;
      // FromSockaddr unmaps an IPv4 destination here, and SendTo maps it again when it answers.
      RememberReached(from, FromSockaddr(storage), index);
      return;
    }
  }
}

std::optional<std::size_t> UdpTransport::ReceiveFrom(Address& from,
                                                     std::span<std::uint8_t> buffer) {
  for (;;) {
    sockaddr_storage storage;
    if (!replyFromReached_) {
      socklen_t length = sizeof storage;
      const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&storage), &length);
      // Zero is a valid empty datagram, not an end of stream, so it is returned as size 0 rather
      // than as nothing pending.
      if (got >= 0) {
        from = FromSockaddr(storage);
        return static_cast<std::size_t>(got);
      }
    } else {
      iovec part{buffer.data(), buffer.size()};
      alignas(cmsghdr) std::array<char, 256> control{};
      msghdr message{};
      message.msg_name = &storage;
      message.msg_namelen = sizeof storage;
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control.data();
      message.msg_controllen = control.size();
      const ssize_t got = recvmsg(fd_, &message, 0);
      if (got >= 0) {
        from = FromSockaddr(storage);
        // Recorded before the caller sees the datagram, so even an immediate answer leaves from
        // the right address. Each datagram renews the entry, so a peer that switches to another of
        // our addresses is followed.
        NoteDestination(message, from);
        return static_cast<std::size_t>(got);
      }
    }
    // ICMP errors (a peer's port closed) surface as ECONNREFUSED on Linux; they are not ours to
    // stop on, so read on. Anything else, including EAGAIN, means nothing more now.
    if (errno != ECONNREFUSED && errno != EINTR) return std::nullopt;
  }
}

}  // namespace netcode
