/*
 * Puts an avatar component on a slot with two child objects and checks which children stay active
 * as the avatar turns into a ghost and back.
 */
#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "match/AvatarHelper.h"

namespace {

using Game::AvatarHelper;

TEST(AvatarHelper, GhostsDropMaskAndGlovesAndHumansGetThemBack) {
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  engine::GameObject* slot = engine::GameObject::Create("Slot");
  engine::GameObject* mask = engine::GameObject::Create("Mask", slot->transform());
  engine::GameObject* gloves = engine::GameObject::Create("Gloves", slot->transform());
  auto* avatar = slot->AddComponent<AvatarHelper>();
  EXPECT_EQ(avatar->State(), AvatarHelper::CurrentState::Human);

  avatar->ToGhost();
  EXPECT_EQ(avatar->State(), AvatarHelper::CurrentState::Ghost);
  EXPECT_TRUE(avatar->ShowsGhostSprite());
  EXPECT_FALSE(mask->ActiveSelf());
  EXPECT_FALSE(gloves->ActiveSelf());

  // Already human: nothing changes, even a mask hidden on purpose.
  avatar->ToHuman();
  // Hiding the mask while already Human sets the trap: if the next ToHuman redid its work, the
  // mask would reappear. The gloves still being active shows that the first ToHuman did restore
  // them.
  avatar->ShowMask(false);
  avatar->ToHuman();
  EXPECT_FALSE(mask->ActiveSelf());
  EXPECT_TRUE(gloves->ActiveSelf());
}

}  // namespace
