#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace meetings {

// The ejection scene after a tally: the ejected figure drifts across space under its verdict
// ("… was a SKARVEL" / "… was not the SKARVEL") and the count of those left; with nobody ejected
// the scene plays its skip version. The animation is timed here: the sound of its verdict part-way
// through, "g-ec" at its end. The remaining count lives as long as the match scene.
class EjectionUI final : public engine::Component {
 public:
  static constexpr float kAnimationSeconds = 5.0f;
  static constexpr float kSoundAt = 1.0f;

  engine::Handle<engine::Image> m_CharacterSprite;
  engine::Handle<engine::Text> _message;
  engine::Handle<engine::Text> m_ImposterRemainText;
  const char* m_ImposterSound = nullptr;
  const char* m_CrewSound = nullptr;

  void SetCharacterColor(int colorIndex);
  // Markup: the caller escapes what came from players.
  void SetMessage(std::string message);
  void PlayEjectionAnimation(bool isImposter);
  void PlayNoEjectionAnimation();
  void PlayImposterSound();
  void PlayCrewMateSound();
  void OnEjectionDone();

  bool EjectionDone() const { return _ejectionDone; }
  int Imposters() const { return _imposters; }
  const std::string& AnimatorState() const { return state_; }
  const std::string& Message() const { return message_; }

  void Update() override;

 private:
  void InitImposters();
  void Begin(std::string state);

  bool _ejectionDone = true;
  int _imposters = 0;
  bool isImposter_ = false;
  bool soundPlayed_ = false;
  float elapsed_ = 0;
  std::string state_;
  std::string message_;
};

}  // namespace meetings
