/*
 * Hands each analytics event to one replaceable callback, on the caller's stack, and drops it
 * while none is set.
 */
#include "match/GameEvents.h"

#include <utility>

namespace Game {

GameEvents::Sink& GameEvents::CurrentSink() {
  // Constructed on first use, so even a call during static initialisation finds a valid, empty
  // sink.
  static Sink sink;
  return sink;
}

void GameEvents::LogAnalyticsEvent(std::string_view key) {
  if (const Sink& sink = CurrentSink()) sink(Entry{key, {}, 0, false});
}

void GameEvents::LogAnalyticsEvent(std::string_view key, std::string_view parameter, int value) {
  if (const Sink& sink = CurrentSink()) sink(Entry{key, parameter, value, true});
}

GameEvents::Sink GameEvents::SetSink(Sink sink) {
  return std::exchange(CurrentSink(), std::move(sink));
}

}  // namespace Game
