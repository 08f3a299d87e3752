#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace net {

class RouterSocket;

// Receives the four events of a router socket. Every event names the socket it comes from, so
// one listener can tell its current socket from a late-opening earlier one or a stranger.
// Events are delivered on the main thread, from RouterSocket::Poll.
class RouterSocketListener {
 public:
  virtual ~RouterSocketListener() = default;

  virtual void OnWebSocketOpen(RouterSocket& socket) = 0;
  virtual void OnWebSocketError(RouterSocket& socket, std::string_view error) = 0;
  virtual void OnWebSocketClosed(RouterSocket& socket, int code, std::string_view reason) = 0;
  // `bytes` is valid only during the call.
  virtual void OnWebSocketMessage(RouterSocket& socket, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace net
