/*
 * Builds each router socket from the caller's address and one shared set of options.
 */
#include "net/WebSocketRouterSocketFactory.h"

#include "net/WebSocketRouterSocket.h"

namespace net {

std::unique_ptr<RouterSocket> WebSocketRouterSocketFactory::Create(const std::string& address) {
  return std::make_unique<WebSocketRouterSocket>(address, m_Options);
}

}  // namespace net
