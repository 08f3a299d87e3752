/*
 * Holds one replaceable callback; an event dispatched while none is set is dropped, not kept for
 * later.
 */
#include "net/RouterEvents.h"

namespace net {
namespace {

std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void RouterEvents::DispatchUserLoaded() {
  if (Hook()) Hook()();
}

void RouterEvents::SetUserLoadedHook(std::function<void()> hook) { Hook() = std::move(hook); }

}  // namespace net
