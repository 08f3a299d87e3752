/*
 * Drives the screen shown at the start and at the end of a match. Show reads UIMainView and
 * UISubView, so both must be set before it; it then picks the labels, fills the avatar row from
 * the match state and names the entry animation. Update runs the timing from there: a start screen
 * plays its exit, hides itself and announces that on the event bus, while an end screen waits for
 * a click that loads the main menu.
 */
#include "match/GameStartEndUI.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"

namespace Game {

// Reasons 1 and 5 read differently depending on which side won. An unlisted reason gives an empty
// text, which makes Show keep the authored label.
std::string_view GameStartEndUI::EndReasonText(int reason, SubView winners) {
  const bool imposters = winners == SubView::Imposter;
  switch (reason) {
    case 1:
      return imposters ? "AGENT WAS EJECTED!" : "CONTAINED SKARVEL!";
    case 2:
      return "COMPLETED ALL THE TASKS!";
    case 3:
      return "TOO MANY DEAD AGENTS!";
    case 4:
      return "SKARVEL HAS DISCONNECTED!";
    case 5:
      return imposters ? "AGENT HAS DISCONNECTED!" : "COMPLETED ALL THE TASKS!";
    case 6:
      return "SABOTAGED!";
    default:
      return {};
  }
}

std::string GameStartEndUI::ImposterCountText(int numImposters) {
  // Zero and negative counts also read as "1 Skarvel", in step with the singular that ThereIsText
  // gives them.
  return numImposters < 2 ? "1 Skarvel" : std::to_string(numImposters) + " Skarvels";
}

std::string_view GameStartEndUI::ThereIsText(int numImposters) {
  return numImposters > 1 ? "There are" : "There is";
}

void GameStartEndUI::Show() {
  gameObject()->SetActive(true);
  shown_ = true;
  elapsed_ = 0.0f;
  exitPlaying_ = false;
  m_GameEndAnimationEnded = false;
  const GameplayManager* match = GameplayManager::i();
  // Each comparison yields 0 or 1 and serves as an index: the first picks start or end, the second
  // crew or imposter.
  const ViewLabels& authored =
      authoredLabels[UIMainView == MainView::GameEnd][UISubView == SubView::Imposter];
  mainLabel_ = authored.main;
  countLabel_ = authored.count;
  if (UIMainView == MainView::GameEnd) {
    const int reason = match != nullptr ? match->GetGameEndData().Reason : 0;
    if (const std::string_view text = EndReasonText(reason, UISubView); !text.empty()) {
      mainLabel_ = text;
    }
  } else if (UISubView == SubView::Crew) {
    const int imposters = match != nullptr ? match->GetGameDetails().NumImposters : 1;
    countLabel_ = ImposterCountText(imposters);
    mainLabel_ = ThereIsText(imposters);
  }
  if (UIMainView == MainView::GameEnd) {
    FillEndAvatars();
  } else {
    FillStartAvatars();
  }
  animatorState_ = std::string(UIMainView == MainView::GameStart ? "GameStart" : "GameEnd") +
                   (UISubView == SubView::Crew ? "Crew" : "Imposter") + "Entry";
}

void GameStartEndUI::FillStartAvatars() {
  // A negative slotCount gives an empty row, and the check below then returns before slotCount - 1
  // is used as an index.
  slots_.assign(static_cast<std::size_t>(std::max(slotCount, 0)), AvatarSlot{});
  const GameplayManager* match = GameplayManager::i();
  if (match == nullptr || slots_.empty()) return;
  const GamePlayer* local = match->GetLocalPlayer();
  const bool localImposter = local != nullptr && local->Imposter;
  // Slots fill from the last one down, with the local player first: with 5 slots they take slot 4
  // and the others follow from slot 3.
  int next = slotCount - 1;
  if (local != nullptr)
    slots_[static_cast<std::size_t>(next--)] = {true, local->ColorIndex, local->Name, false};
  for (const GamePlayer& p : match->GetPlayers()) {
    if (next < 0) break;
    // The local player is already placed. An imposter sees only fellow imposters here, while
    // anyone else sees the whole roster, so the row does not reveal who the imposters are.
    if (p.IsCurrent || (localImposter && !p.Imposter)) continue;
    slots_[static_cast<std::size_t>(next--)] = {true, p.ColorIndex, p.Name, false};
  }
}

void GameStartEndUI::FillEndAvatars() {
  slots_.assign(static_cast<std::size_t>(std::max(slotCount, 0)), AvatarSlot{});
  const GameplayManager* match = GameplayManager::i();
  if (match == nullptr || slots_.empty()) return;
  const bool impostersWon = UISubView == SubView::Imposter;
  int next = slotCount - 1;
  int localSlot = -1;
  for (const GamePlayer& p : match->GetPlayers()) {
    if (next < 0) break;
    if (p.Imposter != impostersWon) continue;
    if (p.IsCurrent) localSlot = next;
    slots_[static_cast<std::size_t>(next--)] = {true, p.ColorIndex, p.Name, p.Dead};
  }
  const auto last = static_cast<std::size_t>(slotCount - 1);
  // Puts the local winner in the last slot, as on the start screen. With 4 slots and winners A,
  // local, B, the loop fills slots 3, 2 and 1; the swap then leaves local in 3 and A in 2.
  if (localSlot >= 0 && static_cast<std::size_t>(localSlot) != last) {
    std::swap(slots_[static_cast<std::size_t>(localSlot)], slots_[last]);
  }
}

void GameStartEndUI::Update() {
  if (!shown_ || !selfTimedAnimations) return;
  elapsed_ += engine::Time::deltaTime();
  if (UIMainView == MainView::GameEnd) {
    if (!m_GameEndAnimationEnded && elapsed_ >= kEndAnimationSeconds) OnGameEndAnimationComplete();
    return;
  }
  // Both phases share one clock that is not reset between them, so the exit ends at the sum of the
  // two lengths. While the match is finished, the return below leaves exitPlaying_ false and the
  // test repeats each frame.
  if (!exitPlaying_ && elapsed_ >= kStartScreenSeconds) {
    const GameplayManager* match = GameplayManager::i();
    // A match that already ended keeps the screen for its end view.
    if (match != nullptr && match->GetState() == GameplayManager::State::Finished) return;
    exitPlaying_ = true;
    animatorState_ = "GameStartEndUIExit";
  } else if (exitPlaying_ && elapsed_ >= kStartScreenSeconds + kExitAnimationSeconds) {
    onExitAnimationEnd();
  }
}

void GameStartEndUI::onExitAnimationEnd() {
  shown_ = false;
  exitPlaying_ = false;
  gameObject()->SetActive(false);
  // Sent last, once the flags are cleared and the object is inactive, so a listener that calls
  // Show again does not have its new screen hidden by this method.
  if (EventManager* bus = EventManager::i()) bus->Dispatch(EventNames::StartEndScreenClosed);
}

void GameStartEndUI::OnGameEndAnimationComplete() { m_GameEndAnimationEnded = true; }

void GameStartEndUI::OnClickGameEndScreen() {
  // Clicks count only after the end animation. Clearing the flag makes a second click do nothing
  // while the scene change is under way.
  if (!m_GameEndAnimationEnded) return;
  m_GameEndAnimationEnded = false;
  engine::SceneManager::Get().LoadScene("MainMenu");
}

}  // namespace Game
