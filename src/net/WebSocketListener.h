#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace net {

class WebSocketClient;

// Receives the events of WebSocketClient::Poll on the polling (main) thread. Every event names
// the socket it comes from, so one listener can serve several sockets at once. A handler may
// call any operation of that socket, including destroying it; Poll then stops delivering.
class WebSocketListener {
 public:
  virtual ~WebSocketListener() = default;

  virtual void OnWebSocketOpen(WebSocketClient& socket) = 0;
  // The connection failed or broke; a Closed event follows. `error` is a sentence for people
  // and never carries message bytes.
  virtual void OnWebSocketError(WebSocketClient& socket, std::string_view error) = 0;
  // The last event of a socket. `code` is the WebSocket close code (1006 when the connection
  // ended without a close frame); `reason` is the peer's close text, possibly empty.
  virtual void OnWebSocketClosed(WebSocketClient& socket, std::uint16_t code,
                                 std::string_view reason) = 0;
  // One complete binary message; the bytes are valid during the call only.
  virtual void OnWebSocketMessage(WebSocketClient& socket, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace net
