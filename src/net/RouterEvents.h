#pragma once

#include <functional>

namespace net {

// Events the account manager raises for the menu.
class RouterEvents {
 public:
  // The user record is ready ("ui-gl").
  static void DispatchUserLoaded();
  static void SetUserLoadedHook(std::function<void()> hook);
};

}  // namespace net
