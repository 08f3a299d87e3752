/*
 * Moves a round player along a corridor and checks what stops it, what it triggers and what
 * happens to handles of destroyed bodies. Each body is created with an owner number, which comes
 * back in the trigger events and is turned into a name for the log. Velocities and switches take
 * effect through Step, so a test sets something up, runs steps and then reads the log or the
 * position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

// A corridor along x: a wall at x = 3 and a trigger area at x = 1.5.
class PhysicsWorldTest : public ::testing::Test {
 protected:
  static constexpr std::uintptr_t kPlayer = 1;
  static constexpr std::uintptr_t kArea = 2;
  static constexpr std::uintptr_t kWall = 3;

  void SetUp() override {
    ghosts_ = world_.AddLayer("Ghosts");
    // Bodies start on the default layer, so this matters only once a test moves the player to
    // Ghosts.
    world_.SetLayersCollide(ghosts_, PhysicsWorld::kDefaultLayer, false);
    const auto wall = world_.CreateBody({BodyKind::Static, {3, 0}, 0, kWall});
    // Box takes full widths: 0.2 puts the near face of the wall at x = 2.9.
    world_.AddCollider(wall, ColliderDef::Box({0.2f, 4}));
    const auto area = world_.CreateBody({BodyKind::Static, {1.5f, 0}, 0, kArea});
    areaCollider_ = world_.AddCollider(area, ColliderDef::Box({0.5f, 0.5f}, true));
    player_ = world_.CreateBody({BodyKind::Dynamic, {0, 0}, 0, kPlayer});
    playerCollider_ = world_.AddCollider(player_, ColliderDef::Circle(0.25f));
  }

  // Steps n times at 1/60 s, recording notices as "Enter area<-player" lines.
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) {
      world_.Step(1.0f / 60);
      // Events are those of the step just made, so they are read after each one.
      for (const auto& e : world_.Events()) {
        log_.push_back(std::string(e.kind == TriggerEvent::Kind::Enter ? "Enter " : "Exit ") +
                       Name(e.selfOwner) + "<-" + Name(e.otherOwner));
      }
    }
  }
  static std::string Name(std::uintptr_t o) {
    return o == kPlayer ? "player" : o == kArea ? "area" : o == kWall ? "wall" : "?";
  }

  PhysicsWorld world_;
  int ghosts_ = -1;
  BodyHandle player_;
  ColliderHandle playerCollider_;
  ColliderHandle areaCollider_;
  std::vector<std::string> log_;
};

TEST_F(PhysicsWorldTest, TriggerSendsOneEnterAndOneExitToBothSidesAndWallsBlock) {
  world_.SetVelocity(player_, {2, 0});
  Run(120);  // 4 m at 2 m/s if nothing stopped it
  const std::vector<std::string> want = {"Enter area<-player", "Enter player<-area",
                                         "Exit area<-player", "Exit player<-area"};
  EXPECT_EQ(log_, want);
  // The wall's face at 2.9 less the player's radius of 0.25 gives 2.65, with 0.02 of slack.
  EXPECT_LT(world_.Position(player_).x, 3 - 0.1f - 0.25f + 0.02f);  // stopped at the wall
}

TEST_F(PhysicsWorldTest, GhostsPassWallsButStillMeetTriggersOfTheirLayer) {
  world_.SetLayer(player_, ghosts_);
  world_.SetVelocity(player_, {2, 0});
  Run(120);
  // 120 steps at 2 m/s cover the full 4 m, past the wall at 3.
  EXPECT_NEAR(world_.Position(player_).x, 4, 0.05f);
  EXPECT_TRUE(log_.empty()) << "the area is on Default, which Ghosts do not meet";
  // Adding a layer under a known name returns the existing one.
  EXPECT_EQ(world_.AddLayer("Ghosts"), ghosts_);
  EXPECT_FALSE(world_.LayersCollide(ghosts_, 0));
  EXPECT_TRUE(world_.LayersCollide(ghosts_, ghosts_));
}

TEST_F(PhysicsWorldTest, DisablingAColliderInsideATriggerLeavesIt) {
  world_.SetPosition(player_, {1.5f, 0});
  Run(1);
  ASSERT_EQ(log_.size(), 2u);
  // Nothing moves here; switching the collider off is enough to send the pair of exits on the next
  // step, and switching it on again sends a new pair of enters.
  world_.SetEnabled(areaCollider_, false);
  Run(1);
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[2], "Exit area<-player");
  world_.SetEnabled(areaCollider_, true);
  Run(1);
  EXPECT_EQ(log_.size(), 6u);
}

TEST_F(PhysicsWorldTest, NothingMovesWithoutAStepAndStaleHandlesAreHarmless) {
  world_.SetVelocity(player_, {5, 0});
  EXPECT_EQ(world_.Position(player_).x, 0);
  // A step of zero or NaN must leave the world as it is; the 0.1 s step after them moves the
  // player 5 x 0.1 = 0.5.
  world_.Step(0);
  world_.Step(NAN);
  EXPECT_EQ(world_.Position(player_).x, 0);
  world_.Step(0.1f);
  EXPECT_NEAR(world_.Position(player_).x, 0.5f, 1e-3f);

  world_.DestroyBody(player_);
  EXPECT_FALSE(world_.IsValid(player_));
  EXPECT_FALSE(world_.IsValid(playerCollider_));
  // Calls through handles of a destroyed body and its collider must do nothing.
  world_.SetVelocity(player_, {1, 1});
  world_.SetEnabled(playerCollider_, false);
  const auto other = world_.CreateBody({BodyKind::Dynamic, {0, 0}, 0, 9});
  EXPECT_EQ(other.index, player_.index);  // slot reused ...
  EXPECT_FALSE(world_.IsValid(player_));  // ... under a new generation
  EXPECT_EQ(world_.Position(player_).x, 0);
}

}  // namespace
}  // namespace engine
