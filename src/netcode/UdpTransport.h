// A non-blocking UDP socket for IPv4 or IPv6. A socket bound to an IPv6 address also reaches
// IPv4 peers (as v4-mapped addresses) unless it is bound to a specific IPv6 address.
//
// A socket bound to a wildcard address can answer every peer from the address that peer wrote
// to (replyFromReachedAddress): a peer checks where answers come from, and the kernel's own
// choice of source may be another of this machine's addresses (a second address on one
// interface, or 127.0.0.2 on loopback). The address each peer reached is kept in a fixed table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "netcode/Transport.h"

struct msghdr;

namespace netcode {

struct UdpOptions {
  int sendBufferBytes = 1 << 20;
  int receiveBufferBytes = 1 << 20;
  // Wildcard binds only: send to each peer from the address it last sent to.
  bool replyFromReachedAddress = false;
};

class UdpTransport final : public Transport {
 public:
  // Binds to `bind` (port 0: an ephemeral port). Null with `error` set on failure.
  static std::unique_ptr<UdpTransport> Open(const Address& bind, std::string* error,
                                            const UdpOptions& options = {});
  ~UdpTransport() override;
  UdpTransport(const UdpTransport&) = delete;
  UdpTransport& operator=(const UdpTransport&) = delete;

  bool SendTo(const Address& to, std::span<const std::uint8_t> datagram) override;
  std::optional<std::size_t> ReceiveFrom(Address& from, std::span<std::uint8_t> buffer) override;
  Address LocalAddress() const override { return local_; }
  int WaitHandle() const override { return fd_; }

 private:
  // Which of our addresses a peer last wrote to.
  struct Reached {
    Address peer;
    Address local;
    unsigned interfaceIndex = 0;
    std::uint64_t lastUse = 0;
  };
  static constexpr std::size_t kReachedEntries = 1024;
  static constexpr std::size_t kReachedProbe = 4;

  UdpTransport(int fd, Address local, bool dualStack, bool replyFromReached);
  std::size_t ReachedSlot(const Address& peer) const;
  const Reached* FindReached(const Address& peer) const;
  void RememberReached(const Address& peer, const Address& local, unsigned interfaceIndex);
  void NoteDestination(msghdr& message, const Address& from);

  int fd_;
  Address local_;
  bool dualStack_;
  bool replyFromReached_;
  std::uint64_t useCounter_ = 0;
  std::unique_ptr<std::array<Reached, kReachedEntries>> reached_;
};

}  // namespace netcode
