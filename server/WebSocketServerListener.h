#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace server {

using ConnectionId = std::uint64_t;

// Receives the events of WebSocketServer::Poll on the polling thread, so the logic above the
// transport runs single-threaded. Ids are never reused within one server.
class WebSocketServerListener {
 public:
  virtual ~WebSocketServerListener() = default;

  // The WebSocket handshake of `connection` succeeded. `remoteAddress` is the peer's IP address,
  // `localAddress` ours that it connected to (an IPv4 one for an IPv4 peer of a dual-stack
  // listener).
  virtual void OnConnected(ConnectionId connection, std::string_view remoteAddress,
                           std::string_view localAddress) = 0;
  // One complete binary message; the bytes are valid during the call only.
  virtual void OnMessage(ConnectionId connection, std::span<const std::uint8_t> bytes) = 0;
  // The last event of a connection. `code` is the WebSocket close code (1006 when it ended
  // without a close frame); `reason` says why, for logs, and never carries message bytes.
  virtual void OnClosed(ConnectionId connection, std::uint16_t code, std::string_view reason) = 0;
};

}  // namespace server
