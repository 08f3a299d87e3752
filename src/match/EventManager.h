#pragma once

#include "match/EventBus.h"
#include "match/EventNames.h"
#include "match/Singleton.h"

namespace Game {

// The process-wide event bus: made first at start-up, kept across scene changes, reached as
// `EventManager::i()` (test it for null). All of its operations are the bus's (EventBus.h).
// Subscribers remove their subscriptions when they are destroyed or hidden; `RemoveAllListeners`
// in a destruction step is the simple way to be sure.
class EventManager final : public Singleton<EventManager>, public EventBus {};

}  // namespace Game
