/*
 * Keeps a list of listeners per event name and calls them synchronously, in the order they were
 * added. The Dispatch overloads wrap their argument in a record and hand it to InvokeEvent, which
 * walks the list by index. Removal during a walk only marks entries, and Compact erases them once
 * no publication of that name is running. The publishing depth and the hasRemoved flag in each
 * GameEvent tie these steps together.
 */
#include "match/EventBus.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "match/EventNames.h"

namespace Game {

void EventBus::Add(std::string_view eventName, const Listener& listener) {
  assert(EventNames::IsKnown(eventName) && "not an event name of the bus");
  assert(listener.owner != nullptr);
  // With assertions compiled out, a null owner is dropped here and never reaches the thunk, which
  // calls a member function through it.
  if (listener.owner == nullptr) return;
  auto it = eventDictionary.find(eventName);
  if (it == eventDictionary.end()) it = eventDictionary.emplace(eventName, GameEvent{}).first;
  it->second.listeners.push_back(listener);
}

void EventBus::Remove(std::string_view eventName, const Listener& listener) {
  const auto it = eventDictionary.find(eventName);
  if (it == eventDictionary.end()) return;
  GameEvent& event = it->second;
  for (Listener& entry : event.listeners) {
    if (!entry.removed && entry.SameAs(listener)) {
      entry.removed = true;
      event.hasRemoved = true;
    }
  }
  // Erasing now would shift the entries that a running publication still has to visit, so in that
  // case its Depth guard does the erasing.
  if (event.publishing == 0) Compact(event);
}

void EventBus::RemoveAllListeners(const void* owner) {
  for (auto& [name, event] : eventDictionary) {
    for (Listener& entry : event.listeners) {
      if (!entry.removed && entry.owner == owner) {
        entry.removed = true;
        event.hasRemoved = true;
      }
    }
    // Compacting changes only this name's vector. The map keeps its entry even when the list
    // becomes empty, so the surrounding loop stays valid.
    if (event.publishing == 0) Compact(event);
  }
}

void EventBus::Compact(GameEvent& event) {
  if (!event.hasRemoved) return;
  std::erase_if(event.listeners, [](const Listener& l) { return l.removed; });
  event.hasRemoved = false;
}

void EventBus::InvokeEvent(std::string_view eventName, const EventData* data) {
  assert(EventNames::IsKnown(eventName) && "not an event name of the bus");
  const auto it = eventDictionary.find(eventName);
  if (it == eventDictionary.end()) return;
  // Map nodes are stable, so the reference survives listeners that subscribe to new names.
  GameEvent& event = it->second;

  // Erasing removed entries waits until the outermost publication of this name has ended, also
  // when a listener throws; until then indices stay valid.
  struct Depth {
    GameEvent& event;
    explicit Depth(GameEvent& e) : event(e) { ++event.publishing; }
    ~Depth() {
      // A nested publication of the same name takes the depth from 1 to 2 and back to 1, so only
      // the outer one reaches 0 and compacts.
      if (--event.publishing == 0) Compact(event);
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth(event);

  // Listeners added during this publication sit beyond `count` and wait for the next one.
  const std::size_t count = event.listeners.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A copy: the call may append to the list and move its storage.
    const Listener listener = event.listeners[i];
    if (listener.removed) continue;
    listener.thunk(listener.owner, listener.key, data);
  }
}

void EventBus::Dispatch(std::string_view eventName) { InvokeEvent(eventName, nullptr); }

void EventBus::Dispatch(std::string_view eventName, std::string somestring) {
  // The record lives on this stack frame, so a listener that needs the value after it returns must
  // copy it and not keep the pointer.
  EventDataString data;
  data.value = std::move(somestring);
  InvokeEvent(eventName, &data);
}

void EventBus::Dispatch(std::string_view eventName, const char* somestring) {
  // Building a std::string selects the string overload; passing the pointer on would call this
  // function again without end.
  Dispatch(eventName, std::string(somestring != nullptr ? somestring : ""));
}

void EventBus::Dispatch(std::string_view eventName, int someint) {
  EventDataInt data;
  data.value = someint;
  InvokeEvent(eventName, &data);
}

void EventBus::Dispatch(std::string_view eventName, bool somebool) {
  EventDataBool data;
  data.value = somebool;
  InvokeEvent(eventName, &data);
}

void EventBus::Dispatch(std::string_view eventName, const EventData& data) {
  InvokeEvent(eventName, &data);
}

std::size_t EventBus::ListenerCount(std::string_view eventName) const {
  const auto it = eventDictionary.find(eventName);
  if (it == eventDictionary.end()) return 0;
  // Counts instead of taking the vector's size, because marked entries stay in the list while a
  // publication runs.
  return static_cast<std::size_t>(std::count_if(it->second.listeners.begin(),
                                                it->second.listeners.end(),
                                                [](const Listener& l) { return !l.removed; }));
}

}  // namespace Game
