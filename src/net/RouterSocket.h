#pragma once

#include <cstdint>
#include <span>

namespace net {

class RouterSocketListener;

// The narrow view of one WebSocket that the router connection needs: open, send one binary
// message, close, ask whether it is open, and hand over queued events on the main thread.
// One object is one connection attempt to one address; it is never reopened.
class RouterSocket {
 public:
  virtual ~RouterSocket() = default;

  // Starts connecting; the outcome arrives later as an opened or error event. Never blocks.
  virtual void Open() = 0;
  // Queues `bytes` as one binary message; dropped when the socket is not open.
  virtual void Send(std::span<const std::uint8_t> bytes) = 0;
  // Starts closing; safe to call at any time and more than once.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Delivers every event that has arrived since the last call to `listener`, in order, on the
  // calling thread. The listener may call Close() and Send() on this socket meanwhile.
  virtual void Poll(RouterSocketListener& listener) = 0;
};

}  // namespace net
