#pragma once

#include <string_view>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "match/PlayerController.h"

namespace sound {

// A figure's sounds: its footsteps while its walk runs and its kill sounds, on the sound
// service's named sources ("Player" + n, "killer" + n) heard from where the figure is. The
// sources hang on an anchor beside the figure that follows it, so a victim's figure hidden at
// the kill still sounds from where it fell. On the figure's object, next to its PlayerController.
class FigureAudio final : public engine::Component, public Game::PlayerController::Audio {
 public:
  void Awake() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

  void Play(std::string_view source, Clip clip, bool loop, float volume, engine::Vector3 at,
            float maxDistance) override;
  void Stop(std::string_view source) override;
  bool IsPlaying(std::string_view source) const override;
  float ClipLength(Clip clip) const override;

  // The clip name each of the figure's sounds plays.
  static const char* ClipName(Clip clip);

 private:
  engine::Transform* Anchor();

  engine::Handle<engine::GameObject> anchor_;
  bool walking_ = false;
};

}  // namespace sound
