/*
 * Tests the table of vent connections and the arrows that are shown at the active vent. The
 * fixture builds the scene the system works on, a parent with numbered vents that each hold an
 * inactive "Pointers" child, and hands it over through SetVents(). The tests then show and hide
 * destinations by number or by object, and read the result from the active flags of those children
 * and from the vent the system reports as active.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Transform.h"
#include "match/VentSystem.h"

namespace {

using Game::VentSystem;

class VentSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::GameObject* vents = engine::GameObject::Create("Vents");
    for (int n = 1; n <= VentSystem::kVentCount; ++n) {
      engine::GameObject* vent =
          engine::GameObject::Create("Vent" + std::to_string(n), vents->transform());
      engine::GameObject::Create("Pointers", vent->transform())->SetActive(false);
    }
    system = engine::GameObject::Create("VentSystem")->AddComponent<VentSystem>();
    system->SetVents(vents);
  }
  // Numbers of the vents whose arrows are shown.
  std::vector<int> Shown() const {
    std::vector<int> shown;
    for (int n = 1; n <= VentSystem::kVentCount; ++n) {
      if (system->GetVent(n)->Find("Pointers")->ActiveSelf()) shown.push_back(n);
    }
    return shown;
  }

  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  VentSystem* system = nullptr;
};

TEST_F(VentSystemTest, ConnectionsFormSevenClosedGroups) {
  // Destinations are expected in rising order without the vent itself, so vent 2 must give {1, 3}.
  // The pairs {4, 6} and {5, 7} interleave, so a vent's neighbours by number are not always its
  // connections.
  const std::vector<std::vector<int>> groups = {{1, 2, 3},    {4, 6},   {5, 7},  {8, 9},
                                                {10, 11, 12}, {13, 14}, {15, 16}};
  for (const auto& group : groups) {
    for (int vent : group) {
      std::vector<int> expected;
      for (int other : group) {
        if (other != vent) expected.push_back(other);
      }
      const auto got = system->GetDestinations(vent);
      EXPECT_EQ(std::vector<int>(got.begin(), got.end()), expected) << "vent " << vent;
    }
  }
  EXPECT_TRUE(system->GetDestinations(0).empty());
  EXPECT_TRUE(system->GetDestinations(17).empty());
  EXPECT_EQ(system->GetVent(0), nullptr);
  EXPECT_EQ(system->GetVent(17), nullptr);
  EXPECT_EQ(system->GetVent(16)->name(), "Vent16");
}

TEST_F(VentSystemTest, OnlyTheActiveVentShowsItsArrows) {
  system->ShowDestinations(2);
  EXPECT_EQ(Shown(), std::vector<int>{2});
  // Moved: the world hides the old vent's arrows, then shows the new one's.
  system->HideDestinations(2);
  system->ShowDestinations(3);
  EXPECT_EQ(Shown(), std::vector<int>{3});
  // Showing another while one is active hides the active one first.
  system->ShowDestinations(system->GetVent(10));
  EXPECT_EQ(Shown(), std::vector<int>{10});
  EXPECT_EQ(system->ActiveVent(), system->GetVent(10));
  // Exited: the arrows go, the vent stays active until the next show.
  system->HideDestinations(10);
  EXPECT_EQ(Shown(), std::vector<int>{});
  EXPECT_EQ(system->ActiveVent(), system->GetVent(10));
  // Without a number the call also clears the active vent, which the numbered call above left set.
  system->HideDestinations();
  EXPECT_EQ(system->ActiveVent(), nullptr);
}

TEST_F(VentSystemTest, ReplacedTableIsACopy) {
  std::map<int, std::vector<int>> table = {{1, {4}}, {4, {1}}};
  // The new table replaces the old one whole: vent 2, which used to lead to 1 and 3, now leads
  // nowhere. The later change to `table` must not show through, so vent 1 still leads to 4 alone.
  system->SetVentConnections(table);
  table[1].push_back(2);
  const auto got = system->GetDestinations(1);
  EXPECT_EQ(std::vector<int>(got.begin(), got.end()), std::vector<int>{4});
  EXPECT_TRUE(system->GetDestinations(2).empty());
}

}  // namespace
