#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "util/InlineAction.h"

namespace {

using Utils::InlineAction;

TEST(InlineAction, KeepsSmallCapturesInsideAndLargeOnesOnTheHeap) {
  int calls = 0;
  auto token = std::make_shared<int>(5);
  InlineAction small = [&calls, token] { calls += *token; };
  EXPECT_FALSE(small.IsOnHeap());

  std::array<char, InlineAction::kInlineSize + 1> big{};
  big[0] = 2;
  InlineAction large = [&calls, big] { calls += big[0]; };
  EXPECT_TRUE(large.IsOnHeap());

  small();
  large();
  EXPECT_EQ(calls, 7);
}

// Moves must carry the callable along exactly once and release captures exactly once, inline
// and on the heap alike (the sanitizer build reports leaks and double frees).
TEST(InlineAction, MovesAndDestroysCapturesExactlyOnce) {
  for (const bool onHeap : {false, true}) {
    SCOPED_TRACE(onHeap ? "heap" : "inline");
    auto token = std::make_shared<int>(1);
    int calls = 0;
    std::vector<InlineAction> actions;
    for (int i = 0; i < 20; ++i) {  // growth relocates the earlier elements
      if (onHeap) {
        std::array<char, 64> pad{};
        actions.emplace_back([token, &calls, pad] { calls += 1 + pad[0]; });
      } else {
        actions.emplace_back([token, &calls] { ++calls; });
      }
    }
    EXPECT_EQ(token.use_count(), 21);

    InlineAction moved = std::move(actions[3]);
    EXPECT_FALSE(actions[3]);
    actions[3]();  // empty: nothing happens
    moved();
    moved = std::move(actions[4]);  // releases the capture moved in before
    EXPECT_EQ(token.use_count(), 20);
    moved = InlineAction();
    EXPECT_EQ(token.use_count(), 19);

    for (InlineAction& a : actions) a();
    EXPECT_EQ(calls, 1 + 18);
    actions.clear();
    EXPECT_EQ(token.use_count(), 1);
  }
}

}  // namespace
