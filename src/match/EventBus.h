#pragma once

#include <concepts>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "match/EventData.h"

namespace Game {

// Synchronous publish/subscribe by event name (see EventNames), main thread only.
//
// A listener is an object together with one of its member functions taking `const EventData*`;
// the same function of the same object subscribed twice is the same listener and runs twice per
// publication. Listeners run in subscription order, on the publisher's stack; a listener that
// publishes runs that publication to completion first.
//
// During a publication of a name, the listeners of that name may be removed and added freely
// (also from nested publications): a removed listener is not called again, not even later in the
// same publication, and an added one first runs at the next publication. Removal takes effect at
// once, so an object may remove itself and then be destroyed by the listener that follows.
//
// Cost: one hash lookup per call; a publication is a walk over the name's listeners with one
// indirect call each, and allocates nothing.
class EventBus {
 public:
  EventBus() = default;
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  template <class T, class U>
  requires std::derived_from<T, U>
  void Listen(std::string_view eventName, T* owner, void (U::*handler)(const EventData*)) {
    Add(eventName, MakeListener<T>(owner, handler));
  }

  // Drops every subscription of this listener under the name; nothing if there is none.
  template <class T, class U>
  requires std::derived_from<T, U>
  void RemoveListener(std::string_view eventName, T* owner, void (U::*handler)(const EventData*)) {
    Remove(eventName, MakeListener<T>(owner, handler));
  }

  // Drops every subscription of `owner` under every name (for a destroyed object).
  void RemoveAllListeners(const void* owner);

  // Calls the name's listeners with `data`, which may be null; nothing if the name has none.
  void InvokeEvent(std::string_view eventName, const EventData* data);

  void Dispatch(std::string_view eventName);
  void Dispatch(std::string_view eventName, std::string somestring);
  // Without this, a string literal would convert to bool and pick the bool overload.
  void Dispatch(std::string_view eventName, const char* somestring);
  void Dispatch(std::string_view eventName, int someint);
  void Dispatch(std::string_view eventName, bool somebool);
  void Dispatch(std::string_view eventName, const EventData& data);

  // Live subscriptions under the name (removed ones excluded).
  std::size_t ListenerCount(std::string_view eventName) const;

 private:
  // A member-function pointer's bytes; it is compared, never interpreted, except by the thunk
  // that was made for its type.
  struct HandlerKey {
    alignas(void*) unsigned char bytes[2 * sizeof(void*)] = {};
    bool operator==(const HandlerKey& other) const {
      return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
    }
  };
  using Thunk = void (*)(void* owner, const HandlerKey& key, const EventData* data);

  struct Listener {
    void* owner = nullptr;
    Thunk thunk = nullptr;
    HandlerKey key;
    bool removed = false;

    bool SameAs(const Listener& other) const {
      return owner == other.owner && thunk == other.thunk && key == other.key;
    }
  };

  // The multicast list of one name.
  struct GameEvent {
    std::vector<Listener> listeners;
    int publishing = 0;       // depth of publications of this name now running
    bool hasRemoved = false;  // entries marked removed, to be erased when publishing is 0
  };

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };

  template <class T>
  static void Call(void* owner, const HandlerKey& key, const EventData* data) {
    void (T::*handler)(const EventData*);
    std::memcpy(&handler, key.bytes, sizeof handler);
    (static_cast<T*>(owner)->*handler)(data);
  }

  template <class T>
  static Listener MakeListener(T* owner, void (T::*handler)(const EventData*)) {
    static_assert(sizeof handler <= sizeof(HandlerKey::bytes));
    Listener listener;
    listener.owner = owner;
    listener.thunk = &Call<T>;
    std::memcpy(listener.key.bytes, &handler, sizeof handler);
    return listener;
  }

  void Add(std::string_view eventName, const Listener& listener);
  void Remove(std::string_view eventName, const Listener& listener);
  static void Compact(GameEvent& event);

  std::unordered_map<std::string, GameEvent, NameHash, std::equal_to<>> eventDictionary;
};

}  // namespace Game
