/*
 * Passes router socket calls to the WebSocketClient it owns and sends that client's events back
 * with this router socket as their source. Events flow only inside Poll, which stores the caller's
 * listener and gives the client this object as its own listener; the handlers then forward through
 * the stored pointer.
 */
#include "net/WebSocketRouterSocket.h"

#include "net/RouterSocketListener.h"

namespace net {

WebSocketRouterSocket::WebSocketRouterSocket(std::string address,
                                             const WebSocketClient::Options& options)
    : m_Address(std::move(address)), m_Client(options) {}

void WebSocketRouterSocket::Open() { m_Client.Open(m_Address); }

// The client's result is dropped, so a message sent while the socket is not open disappears
// silently.
void WebSocketRouterSocket::Send(std::span<const std::uint8_t> bytes) { m_Client.Send(bytes); }

void WebSocketRouterSocket::Close() { m_Client.Close(); }

bool WebSocketRouterSocket::IsOpen() const { return m_Client.IsOpen(); }

void WebSocketRouterSocket::Poll(RouterSocketListener& listener) {
  // Set before the client polls, since the handlers use the pointer without a null check.
  m_Listener = &listener;
  m_Client.Poll(*this);
  m_Listener = nullptr;
}

void WebSocketRouterSocket::OnWebSocketOpen(WebSocketClient& /*socket*/) {
  m_Listener->OnWebSocketOpen(*this);
}

void WebSocketRouterSocket::OnWebSocketError(WebSocketClient& /*socket*/, std::string_view error) {
  m_Listener->OnWebSocketError(*this, error);
}

void WebSocketRouterSocket::OnWebSocketClosed(WebSocketClient& /*socket*/, std::uint16_t code,
                                              std::string_view reason) {
  m_Listener->OnWebSocketClosed(*this, code, reason);
}

void WebSocketRouterSocket::OnWebSocketMessage(WebSocketClient& /*socket*/,
                                               std::span<const std::uint8_t> bytes) {
  m_Listener->OnWebSocketMessage(*this, bytes);
}

}  // namespace net
