#pragma once
// The task manager as the match scene builds it (its panel on a HUD canvas, its minigame layer
// with one instance per minigame resource of the shipped task table) on a main loop with a
// manual clock and a headless presentation, so tweens, delayed calls and pointer routing run.
// Requests go to a recorder in place of the game server's channel.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/Resources.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "match/EventManager.h"
#include "net/PacketHelper.h"
#include "schema/UDPPackets_generated.h"
#include "tasks/TaskManager.h"

namespace taskstest {

class TaskFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;
  using Endpoint = UDPPackets::GameUDPEndpoints;

  TaskFixture() {
    Game::EventManager::ResetForTests();
    Game::EventManager::Make();
    engine::Resources::RegisterBuiltins();
    present.Attach(loop);
    previous =
        net::PacketHelper::SetSender([this](Endpoint e, std::span<const std::uint8_t> bytes, bool) {
          sent.push_back({e, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        });
    auto* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>()->sortingOrder = 10;
    hud = engine::GameObject::Create("HUD", canvas->GetTransform());
    hud->AddComponent<engine::RectTransform>()->Stretch();
    manager = std::make_unique<tasks::TaskManager>();
    manager->enableUseButton = [this] { ++useEnabled; };
    manager->BuildHud(*hud);
    Step();
  }
  ~TaskFixture() override {
    manager.reset();
    net::PacketHelper::SetSender(std::move(previous));
    Game::EventManager::ResetForTests();
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(kFrame);
      loop.RunFrame();
      manager->Update(static_cast<float>(kFrame));  // as the scene's feature list does
    }
  }
  void RunFor(double seconds) { Step(static_cast<int>(seconds / kFrame + 0.5)); }

  // A press and a release at the centre of the widget as laid out in the latest frame, routed
  // like the input hook does (the engine's pointer routing picks the widget under it).
  void Tap(const engine::GameObject* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->ActiveInHierarchy()) << widget->name();
    const engine::RectF r = widget->GetComponent<engine::RectTransform>()->rect();
    const engine::PointF p{r.x + r.w / 2, r.y + r.h / 2};
    auto& in = present.input();
    in.BeginFrame();
    in.PointerDown(p);
    present.PollInput(false);
    in.BeginFrame();
    in.PointerUp(p);
    present.PollInput(false);
  }

  // Assigns `tasks` to the local Agent, then opens `id` as a use press and the server's
  // go-ahead do, and lets the panel slide in.
  template <class T>
  T* Open(int id, std::vector<std::int8_t> tasks = {3, 7, 9, 13}) {
    if (manager->GetTasksList().empty()) manager->AssignTasks(tasks, 20, false);
    manager->SetCurrentTask(id);
    manager->SetCurrentTaskActive(true);
    RunFor(0.4);
    return dynamic_cast<T*>(manager->GetGameTask(id));
  }

  // Task IDs of the TaskEnd requests sent so far.
  std::vector<int> TaskEnds() const {
    std::vector<int> ids;
    for (const auto& [e, bytes] : sent) {
      if (e != Endpoint::TaskEnd) continue;
      ids.push_back(flatbuffers::GetRoot<UDPPackets::TaskEnd>(bytes.data())->TaskID());
    }
    return ids;
  }

  engine::Presentation present{engine::Presentation::Options{}};
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  net::PacketHelper::Sender previous;
  std::vector<std::pair<Endpoint, std::vector<std::uint8_t>>> sent;
  engine::GameObject* hud = nullptr;
  std::unique_ptr<tasks::TaskManager> manager;
  int useEnabled = 0;
};

}  // namespace taskstest
