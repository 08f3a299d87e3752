#include "hud/UI.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"

namespace hud {

using Game::EventGameStartData;
using Game::EventManager;
using Game::EventNames;
using Game::GamePlayer;
using Game::GameplayManager;
using Game::GameSettingsPOD;

std::string UI::FormatCountdown(float seconds) {
  if (!(seconds >= 0)) return "00";  // run out (or not a number)
  const int whole = static_cast<int>(std::min(seconds, 1e6f));
  std::string text = whole <= 9 ? "0" : "";
  text += std::to_string(whole);
  return text;
}

void UI::Show(engine::Handle<engine::GameObject>& go, bool show) {
  if (engine::GameObject* o = go.Get()) o->SetActive(show);
}

void UI::Awake() {
  if (EventManager* bus = EventManager::i()) {
    bus->Listen(EventNames::PlayerJoined, this, &UI::OnPlayerJoin);
    bus->Listen(EventNames::PlayerDisconnected, this, &UI::OnPlayerDisconnect);
    bus->Listen(EventNames::GameStarted, this, &UI::OnGameStart);
  }
}

void UI::OnDestroy() {
  if (EventManager* bus = EventManager::i()) bus->RemoveAllListeners(this);
}

void UI::Start() {
  Show(m_NetworkStats, false);
  UpdateRoomDetails();
  SetViewBasedOnGameState();
  Show(CustomizeButton, false);
}

void UI::ShowNotice(const std::string& text, float timeoutSeconds) {
  if (engine::Text* label = m_NoticeText.Get()) label->SetText(text);
  Show(m_Notice, true);
  // Each notice hides the label when its own time is up, even over a newer one; the oldest
  // timer goes first when too many run (it would have hidden the label soonest anyway).
  if (noticeTimers_.size() == kMaxNoticeTimers) noticeTimers_.erase(noticeTimers_.begin());
  noticeTimers_.push_back(timeoutSeconds);
}

bool UI::NoticeShown() const {
  const engine::GameObject* notice = m_Notice.Get();
  return notice != nullptr && notice->ActiveSelf();
}

void UI::Update() {
  const float dt = engine::Time::deltaTime();
  bool hide = false;
  for (float& left : noticeTimers_) {
    left -= dt;
    hide = hide || left <= 0.0f;
  }
  if (hide) {
    std::erase_if(noticeTimers_, [](float left) { return left <= 0.0f; });
    Show(m_Notice, false);
  }
  engine::Text* label = m_WaitTimeLabel.Get();
  if (label == nullptr) return;
  m_TimeInSeconds -= dt;
  label->SetText(FormatCountdown(m_TimeInSeconds));
}

void UI::UpdateRoomDetails(bool playerDisconnected) {
  GameplayManager* match = GameplayManager::i();
  if (match == nullptr) return;
  const GameSettingsPOD& settings = match->GetGameDetails();
  if (engine::Text* room = m_RoomDetails.Get()) room->SetText(settings.RoomID);
  const int players = std::max(0, match->GetNumPlayers() - (playerDisconnected ? 1 : 0));
  if (engine::Text* count = m_PlayerCountLabel.Get()) {
    std::string text = "PLAYERS:    ";
    text += std::to_string(players);
    text += " / ";
    text += std::to_string(settings.MaxPlayers);
    count->SetText(std::move(text));
  }
}

void UI::SetViewBasedOnGameState(bool playerDisconnected) {
  GameplayManager* match = GameplayManager::i();
  if (match == nullptr) return;
  switch (match->GetState()) {
    case GameplayManager::State::WaitingForPlayers:
      ShowWaitUI(WaitPanel::Initial);
      break;
    case GameplayManager::State::Starting:
      ShowWaitUI(WaitPanel::Final);
      break;
    case GameplayManager::State::Playing:
      if (!playerDisconnected) {
        const GamePlayer* local = match->GetLocalPlayer();
        ShowGameplayUI(local != nullptr && local->Imposter);
      }
      break;
    case GameplayManager::State::Finished:
      break;
  }
}

void UI::ShowWaitUI(WaitPanel panel) {
  Show(m_WaitUI, true);
  Show(m_GameplayUI, false);
  GameplayManager* match = GameplayManager::i();
  const GameSettingsPOD settings = match != nullptr ? match->GetGameDetails() : GameSettingsPOD{};
  const bool initial = panel == WaitPanel::Initial;
  engine::GameObject* shown = initial ? m_InitialWait.Get() : m_FinalWait.Get();
  engine::GameObject* label =
      shown != nullptr ? shown->Find(initial ? "ApproxWaitTime" : "WaitTime") : nullptr;
  m_WaitTimeLabel = label != nullptr ? label->GetComponent<engine::Text>() : nullptr;
  m_TimeInSeconds =
      static_cast<float>(initial ? settings.IdealWaitTimeInSeconds : settings.StartTimeInSeconds);
  if (engine::Text* text = m_WaitTimeLabel.Get()) text->SetText(FormatCountdown(m_TimeInSeconds));
  Show(m_InitialWait, initial);
  Show(m_FinalWait, !initial);
}

void UI::ShowGameplayUI(bool isImposter) {
  Show(CustomizeButton, false);
  Show(m_ImposterActions, isImposter);
  Show(m_CrewmateActions, !isImposter);
  m_WaitTimeLabel.Reset();
  Show(m_GameplayUI, true);
  Show(m_WaitUI, false);
}

void UI::OnPlayerJoin(const EventData*) {
  UpdateRoomDetails();
  SetViewBasedOnGameState();
}

void UI::OnPlayerDisconnect(const EventData*) {
  UpdateRoomDetails(true);
  SetViewBasedOnGameState(true);
}

void UI::OnGameStart(const EventData* data) {
  const auto* start = dynamic_cast<const EventGameStartData*>(data);
  GameplayManager* match = GameplayManager::i();
  bool imposter = false;
  if (start != nullptr && match != nullptr) {
    const int me = match->GetMyPlayerNumber();
    imposter =
        std::find(start->Imposters.begin(), start->Imposters.end(), me) != start->Imposters.end();
  }
  ShowGameplayUI(imposter);
}

}  // namespace hud
