#pragma once

#include <memory>
#include <string>

namespace net {

class RouterSocket;

// Makes one unopened socket for a full address ("ws://host:port/path" or "wss://...").
class RouterSocketFactory {
 public:
  virtual ~RouterSocketFactory() = default;
  virtual std::unique_ptr<RouterSocket> Create(const std::string& address) = 0;
};

}  // namespace net
