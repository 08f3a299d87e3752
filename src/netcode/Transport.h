// Where datagrams go: real UDP sockets in the game, an in-process simulated network in tests.
// Both are non-blocking; neither owns a thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "netcode/Address.h"

namespace netcode {

class Transport {
 public:
  virtual ~Transport() = default;

  // Queues one datagram; false when it could not be handed on (the datagram is lost, as UDP
  // may lose it anyway).
  virtual bool SendTo(const Address& to, std::span<const std::uint8_t> datagram) = 0;
  // Takes the next pending datagram into `buffer` and returns its size (which may be 0), or
  // nullopt when nothing is pending. A datagram larger than `buffer` is cut to buffer.size().
  virtual std::optional<std::size_t> ReceiveFrom(Address& from, std::span<std::uint8_t> buffer) = 0;
  // The address peers reach this endpoint at (the bound port resolved when 0 was asked for).
  virtual Address LocalAddress() const = 0;
  // A descriptor that polls readable while a datagram is pending, for a thread that waits for
  // traffic instead of sleeping; -1 when the transport has none (the simulated network).
  virtual int WaitHandle() const { return -1; }
};

}  // namespace netcode
