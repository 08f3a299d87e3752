#pragma once

#include <string>

namespace net {

// The player's account as the router last sent it.
struct User {
  std::string ID;  // also written into every game message
  std::string Name;
  std::string GameCode;  // kept as sent; not used further
};

}  // namespace net
