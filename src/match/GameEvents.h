#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Game {

// Gateway to the analytics service: fire-and-forget named events with at most one integer
// parameter. It does not touch the event bus. Until a sink is set, events go nowhere.
// Main thread only. Event names are ours ("game_start", "task_complete_3", ...); never pass
// user-typed text or a secret as a name or parameter.
class GameEvents {
 public:
  struct Entry {
    std::string_view key;
    std::string_view parameter;  // empty when the event has no parameter
    int value = 0;
    bool hasParameter = false;
  };
  using Sink = std::function<void(const Entry&)>;

  static void LogAnalyticsEvent(std::string_view key);
  static void LogAnalyticsEvent(std::string_view key, std::string_view parameter, int value);

  // Replaces the sink (an empty one restores the default that drops everything); returns the
  // previous sink so a test can put it back.
  static Sink SetSink(Sink sink);

 private:
  static Sink& CurrentSink();
};

}  // namespace Game
