#pragma once
// A main loop on a manual clock with a headless presentation, plus builders for UI objects.
// Input is scripted: Press/Move/Release feed the pointer and route it like the input hook.
#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace enginetest {

class PresentationFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  PresentationFixture() { present.Attach(loop); }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(kFrame);
      loop.RunFrame();
    }
  }

  // One input frame: the pointer goes down, moves or goes up at p, then is routed.
  void Press(engine::PointF p) {
    Input([&](engine::InputState& in) { in.PointerDown(p); });
  }
  void Move(engine::PointF p) {
    Input([&](engine::InputState& in) { in.PointerMove(p); });
  }
  void Release(engine::PointF p) {
    Input([&](engine::InputState& in) { in.PointerUp(p); });
  }
  void Click(engine::PointF p) {
    Press(p);
    Release(p);
  }
  template <class Fn>
  void Input(Fn fn) {
    auto& in = present.input();
    in.BeginFrame();
    fn(in);
    present.PollInput(false);
  }

  engine::GameObject* MakeCanvas() {
    auto* go = engine::GameObject::Create("Canvas");
    go->AddComponent<engine::RectTransform>();
    go->AddComponent<engine::Canvas>();
    return go;
  }
  // A widget centred at `centre` (pixels from the lower left, y up) of `size`, with an image.
  engine::GameObject* MakeBox(const char* name, engine::GameObject* parent, engine::Vector2 centre,
                              engine::Vector2 size) {
    auto* go = engine::GameObject::Create(name, parent->GetTransform());
    go->AddComponent<engine::RectTransform>()->Place({0, 0}, centre, size);
    go->AddComponent<engine::Image>();
    return go;
  }
  // Screen position (y down) of a point given from the lower left (y up).
  engine::PointF At(float x, float y) const { return {x, 720 - y}; }

  engine::Presentation present{engine::Presentation::Options{}};  // outlives the loop
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
};

}  // namespace enginetest
