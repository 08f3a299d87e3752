#pragma once

#include <string>

#include "net/RouterSocket.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketListener.h"

namespace net {

// A router socket over a real WebSocketClient: forwards the operations and turns the client's
// events into router socket events that name this socket.
class WebSocketRouterSocket final : public RouterSocket, private WebSocketListener {
 public:
  WebSocketRouterSocket(std::string address, const WebSocketClient::Options& options);

  void Open() override;
  void Send(std::span<const std::uint8_t> bytes) override;
  void Close() override;
  bool IsOpen() const override;
  void Poll(RouterSocketListener& listener) override;

 private:
  void OnWebSocketOpen(WebSocketClient& socket) override;
  void OnWebSocketError(WebSocketClient& socket, std::string_view error) override;
  void OnWebSocketClosed(WebSocketClient& socket, std::uint16_t code,
                         std::string_view reason) override;
  void OnWebSocketMessage(WebSocketClient& socket, std::span<const std::uint8_t> bytes) override;

  std::string m_Address;
  WebSocketClient m_Client;
  RouterSocketListener* m_Listener = nullptr;  // set during Poll only
};

}  // namespace net
