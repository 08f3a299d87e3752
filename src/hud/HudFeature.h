#pragma once

#include "engine/Handle.h"
#include "match/MatchFeature.h"

namespace engine {
class GameObject;
class Joystick;
}  // namespace engine

namespace hud {

class UI;

// The in-match HUD as a match feature: it builds its part of the scene's canvas (the waiting
// screen, the notice line, the context buttons with their key hints, the settings button and the
// on-screen joystick, plus the layer the name tags sit on) and takes the server's refusals of
// the local player's task and repair starts, after which the use button is live again while a
// station is in reach.
//
// Layout at 1280x720 (pixels from the lower right corner, centres): the station slot at
// (-80, 80) (use, sabotage, emergency, camera: one shows at a time), kill at (-220, 80), the
// admin radar at (-360, 80), report at (-80, 220), vent at (-220, 220), the customise button at
// (-360, 220); map, settings and chat at the upper right; the joystick at the lower left.
class HudFeature final : public Game::MatchFeature {
 public:
  void Attach(Game::MessageRouter& messages) override;
  // Builds "NameTags" and "HUD" under `canvas`.
  void BuildHud(engine::GameObject& canvas) override;
  // The action keys; the HUD sits below every view, so a view's Esc closes it first.
  bool OnKey(engine::Key key) override;

  UI* Ui() const { return ui_.Get(); }
  engine::Joystick* Stick() const { return stick_.Get(); }
  engine::GameObject* NameTags() const { return tags_.Get(); }

 private:
  engine::Handle<UI> ui_;
  engine::Handle<engine::Joystick> stick_;
  engine::Handle<engine::GameObject> tags_;
};

}  // namespace hud
