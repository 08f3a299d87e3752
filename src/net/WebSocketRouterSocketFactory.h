#pragma once

#include "net/RouterSocketFactory.h"
#include "net/WebSocketClient.h"

namespace net {

// Makes router sockets over real WebSocket connections, all with the same options.
class WebSocketRouterSocketFactory final : public RouterSocketFactory {
 public:
  explicit WebSocketRouterSocketFactory(WebSocketClient::Options options)
      : m_Options(std::move(options)) {}
  std::unique_ptr<RouterSocket> Create(const std::string& address) override;

 private:
  WebSocketClient::Options m_Options;
};

}  // namespace net
