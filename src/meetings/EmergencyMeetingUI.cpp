/*
 * Drives the emergency popup from two values, the seconds in m_CurrTime and the allowance in
 * m_MeetingsLeft, and turns them into its text and button colour. SetTimer loads the countdown and
 * Update runs it down while m_Timer is set. Opening the popup during a sabotage pauses it; the
 * sabotage's end or a later opening resumes it. A press only sends a request, while
 * OnMeetingCalled lowers the allowance and disables the button until the next SetTimer.
 */
#include "meetings/EmergencyMeetingUI.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "meetings/MeetingRules.h"

namespace meetings {

void EmergencyMeetingUI::Awake() {
  s_Instance = this;
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Listen(Game::EventNames::GameStarted, this, &EmergencyMeetingUI::OnGameStart);
    bus->Listen(Game::EventNames::SabotageCompleted, this,
                &EmergencyMeetingUI::OnSabotageCompleted);
  }
  if (const Game::GameplayManager* match = Game::GameplayManager::i()) {
    m_MeetingsLeft = match->GetGameDetails().NumOfEmergencyMeetingPerUser;
  }
}

void EmergencyMeetingUI::SetMeetingsLeft(int left) {
  m_MeetingsLeft = std::max(0, left);
  SetText(AllowanceText(m_MeetingsLeft));
}

void EmergencyMeetingUI::OnDestroy() {
  // Another popup may have taken the slot in its own Awake, so it is cleared only while it still
  // points here.
  if (s_Instance.Get() == this) s_Instance.Reset();
  if (Game::EventManager* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
}

void EmergencyMeetingUI::SetText(const std::string& text) {
  // Update calls this every frame of the countdown although the text changes once a second, so
  // equal text is not set again.
  if (engine::Text* t = m_Text.Get(); t != nullptr && t->text() != text) t->SetText(text);
}

void EmergencyMeetingUI::SetGrey(bool grey) {
  greyed_ = grey;
  if (engine::Image* image = _pushBtn.Get()) {
    image->color =
        grey ? engine::Color{0.45f, 0.45f, 0.45f, 1} : engine::Color{0.9f, 0.12f, 0.12f, 1};
  }
}

bool EmergencyMeetingUI::Shown() const {
  const engine::GameObject* body = m_BaseGO.Get();
  return body != nullptr && body->ActiveSelf();
}

void EmergencyMeetingUI::OnGameStart(const Game::EventData*) {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  SetTimer(match != nullptr ? match->GetGameDetails().GameStartEmergencyMeetingActionCooldown : 0);
}

void EmergencyMeetingUI::SetTimer(float time) {
  m_CurrTime = time;
  m_Timer = true;
  // A new cooldown also revives the button that OnMeetingCalled disabled.
  m_DisableButton = false;
}

void EmergencyMeetingUI::Update() {
  if (!m_Timer) return;
  m_CurrTime -= engine::Time::deltaTime();
  // The time may stop slightly below zero; the other methods test for > 0, so that still counts as
  // run out.
  if (m_CurrTime <= 0) {
    m_Timer = false;
    SetText(AllowanceText(m_MeetingsLeft));
    return;
  }
  SetText(CountdownText(m_CurrTime));
}

void EmergencyMeetingUI::ShowEmergencyPopup() {
  if (engine::GameObject* body = m_BaseGO.Get()) body->SetActive(true);
  if (SabotageActive()) {
    m_Timer = false;
    SetText(std::string(kSabotageBlockText));
    SetGrey(true);
    return;
  }
  if (m_CurrTime > 0) {
    m_Timer = true;
    SetText(CountdownText(m_CurrTime));
  } else {
    SetText(AllowanceText(m_MeetingsLeft));
  }
  SetGrey(false);
}

void EmergencyMeetingUI::HideEmergencyPopup() {
  if (engine::GameObject* body = m_BaseGO.Get()) body->SetActive(false);
}

void EmergencyMeetingUI::OnSabotageCompleted(const Game::EventData*) {
  if (m_CurrTime > 0) {
    m_Timer = true;
  } else {
    SetText(AllowanceText(m_MeetingsLeft));
  }
  SetGrey(false);
}

void EmergencyMeetingUI::EmergencyMeetingButtonPressed() {
  // All conditions are tested here because SetGrey changes only the colour and does not stop a
  // press.
  if (m_CurrTime > 0 || m_MeetingsLeft <= 0 || m_DisableButton || SabotageActive()) return;
  HideEmergencyPopup();
  const Game::GameplayManager* match = Game::GameplayManager::i();
  if (match != nullptr && sendRequest) sendRequest(match->GetMyPlayerNumber());
}

void EmergencyMeetingUI::OnMeetingCalled(int caller) {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  // Calls by other players leave the local allowance and button alone.
  if (match == nullptr || caller != match->GetMyPlayerNumber()) return;
  m_DisableButton = true;
  if (m_MeetingsLeft > 0) --m_MeetingsLeft;
  SetText(AllowanceText(m_MeetingsLeft));
}

}  // namespace meetings
