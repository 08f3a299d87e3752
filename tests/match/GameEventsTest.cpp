/*
 * Sends analytics events through a replaceable sink and checks what arrives with a sink installed,
 * before one is set and after the former one is restored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/GameEvents.h"

namespace {

using Game::GameEvents;

TEST(GameEvents, ForwardsToTheSinkAndDropsWithoutOne) {
  GameEvents::LogAnalyticsEvent("enter_lobby");  // the default sink: nothing happens

  std::vector<std::string> seen;
  // The lambda captures a local by reference, so the previous sink must be put back before the
  // test returns.
  const GameEvents::Sink previous = GameEvents::SetSink([&](const GameEvents::Entry& e) {
    seen.push_back(std::string(e.key) + (e.hasParameter ? "(" + std::string(e.parameter) + "=" +
                                                              std::to_string(e.value) + ")"
                                                        : ""));
  });
  GameEvents::LogAnalyticsEvent("game_start", "players", 6);
  GameEvents::LogAnalyticsEvent("kill_player_" + std::to_string(3));
  // A value of 0 still counts as a parameter: hasParameter decides, not the value.
  GameEvents::LogAnalyticsEvent("odd", "zero", 0);

  GameEvents::SetSink(previous);
  GameEvents::LogAnalyticsEvent("after_reset");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"game_start(players=6)", "kill_player_3", "odd(zero=0)"}));
}

}  // namespace
