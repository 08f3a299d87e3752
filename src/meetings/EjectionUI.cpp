/*
 * Runs the ejection scene on its own clock. A Play call settles the remaining count and hands over
 * to Begin, which resets the run; Update then moves the figure, fires one sound and closes the
 * scene. _ejectionDone gates all of this: it starts true, so Update idles until Begin clears it,
 * and OnEjectionDone sets it again and dispatches EjectionCompleted.
 */
#include "meetings/EjectionUI.h"

#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/Constants.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/Sounds.h"
#include "meetings/MeetingRules.h"

namespace meetings {

void EjectionUI::SetCharacterColor(int colorIndex) {
  if (engine::Image* image = m_CharacterSprite.Get()) {
    image->color = Game::Constants::CharacterColor(colorIndex);
  }
}

void EjectionUI::SetMessage(std::string message) {
  message_ = std::move(message);
  if (engine::Text* t = _message.Get()) {
    t->supportRichText = true;
    t->SetText(message_);
  }
}

void EjectionUI::InitImposters() {
  if (_imposters == 0) {
    const Game::GameplayManager* match = Game::GameplayManager::i();
    _imposters = match != nullptr ? match->GetGameDetails().NumImposters : 1;
  }
}

void EjectionUI::Begin(std::string state) {
  _ejectionDone = false;
  state_ = std::move(state);
  elapsed_ = 0;
  soundPlayed_ = false;
  if (engine::Text* t = m_ImposterRemainText.Get()) t->SetText(RemainText(_imposters));
  if (engine::Image* image = m_CharacterSprite.Get()) {
    image->gameObject()->SetActive(state_ != "SkipVote");
  }
}

void EjectionUI::PlayEjectionAnimation(bool isImposter) {
  engine::Log::Info("Imposter:%s", isImposter ? "true" : "false");
  InitImposters();
  // The count drops before Begin, because Begin writes it into the remaining label: with 2 left,
  // ejecting an imposter shows "1 Skarvel Remains".
  if (isImposter && _imposters > 0) --_imposters;
  isImposter_ = isImposter;
  Begin(isImposter ? "Ejection_UI_Anim" : "Not_Imposter");
}

void EjectionUI::PlayNoEjectionAnimation() {
  InitImposters();
  isImposter_ = false;
  SetMessage("No one was ejected.");
  Begin("SkipVote");
}

void EjectionUI::PlayImposterSound() {
  Game::Sounds::Get().PlayEffect(m_ImposterSound ? m_ImposterSound : "");
}
void EjectionUI::PlayCrewMateSound() {
  Game::Sounds::Get().PlayEffect(m_CrewSound ? m_CrewSound : "");
}

void EjectionUI::OnEjectionDone() {
  // One event per run: a second call before the next Begin returns here.
  if (_ejectionDone) return;
  _ejectionDone = true;
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Dispatch(Game::EventNames::EjectionCompleted);
  }
}

void EjectionUI::Update() {
  if (_ejectionDone) return;
  elapsed_ += engine::Time::deltaTime();
  if (engine::Image* image = m_CharacterSprite.Get()) {
    // The figure drifts from left to right across the window, turning as it goes.
    if (auto* rt = image->GetComponent<engine::RectTransform>()) {
      // x goes from -700 at the start through 0 at 2.5 s to 700 at 5 s.
      rt->anchoredPosition.x = -700.0f + 1400.0f * (elapsed_ / kAnimationSeconds);
    }
    image->transform()->SetLocalRotation(elapsed_ * 90.0f);
  }
  // The condition stays true on later frames, so the flag keeps the sound to one play. A skipped
  // vote sets the flag too but stays silent.
  if (!soundPlayed_ && elapsed_ >= kSoundAt) {
    soundPlayed_ = true;
    if (state_ != "SkipVote") isImposter_ ? PlayImposterSound() : PlayCrewMateSound();
  }
  if (elapsed_ >= kAnimationSeconds) OnEjectionDone();
}

}  // namespace meetings
