// A non-blocking UDP socket for IPv4 or IPv6. A socket bound to an IPv6 address also reaches
// IPv4 peers (as v4-mapped addresses) unless it is bound to a specific IPv6 address.
#pragma once

#include <memory>
#include <string>

#include "netcode/Transport.h"

namespace netcode {

struct UdpOptions {
  int sendBufferBytes = 1 << 20;
  int receiveBufferBytes = 1 << 20;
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

 private:
  UdpTransport(int fd, Address local, bool dualStack);

  int fd_;
  Address local_;
  bool dualStack_;
};

}  // namespace netcode
