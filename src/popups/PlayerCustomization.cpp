/*
 * Shows the colour grid and turns a click on a slot into a request to the server. The roster is
 * the source of what is drawn: each event, answer or timeout refills the shared record through
 * FillFromRoster and passes it to Initialize, which repaints the slots. A click sets the busy
 * state, which lasts until the server's answer, the timeout in Update or the closing of the
 * picker. Picks and the back button are refused meanwhile.
 */
#include "popups/PlayerCustomization.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/anim/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "match/Constants.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "net/PacketHelper.h"

namespace popups {

namespace {

constexpr std::size_t kFrame = 0, kSwatch = 1, kTaken = 2, kProgress = 3;
constexpr engine::Color kBlack{0, 0, 0, 1};

engine::GameObject* Part(engine::GameObject* slot, std::size_t part) {
  if (slot == nullptr || part >= slot->GetTransform()->childCount()) return nullptr;
  return slot->GetTransform()->GetChild(part)->gameObject();
}

engine::Image* PartImage(engine::GameObject* slot, std::size_t part) {
  engine::GameObject* go = Part(slot, part);
  return go != nullptr ? go->GetComponent<engine::Image>() : nullptr;
}

// Accepts 0 to 11. Colour numbers from the roster index TakenSlots directly, so they must pass
// here first.
bool ValidColor(int index) {
  return index >= 0 && index < static_cast<int>(PlayerCustomization::kColors);
}

}  // namespace

const std::shared_ptr<PlayerCustomization::Data>& PlayerCustomization::PreAllocData() {
  static const std::shared_ptr<Data> data = std::make_shared<Data>(0);
  return data;
}

const std::shared_ptr<PlayerCustomization::Data>& PlayerCustomization::FillFromRoster(int leaving) {
  const std::shared_ptr<Data>& data = PreAllocData();
  // The record is reused, so old marks have to go first; otherwise a colour that a player has
  // given up would stay taken. With no match running the result is colour 0 and nothing taken.
  data->Reset();
  const Game::GameplayManager* match = Game::GameplayManager::i();
  if (match == nullptr) return data;
  for (const Game::GamePlayer& p : match->GetPlayers()) {
    if (p.Number == leaving || p.Left || !ValidColor(p.ColorIndex)) continue;
    data->TakenSlots[p.ColorIndex] = true;
  }
  if (const Game::GamePlayer* me = match->GetLocalPlayer(); me != nullptr) {
    data->ColorIndex = ValidColor(me->ColorIndex) ? me->ColorIndex : 0;
  }
  return data;
}

engine::GameObject* PlayerCustomization::Slot(int index) const {
  engine::GameObject* container = _colorsContainer.Get();
  if (container == nullptr || index < 0) return nullptr;
  const auto i = static_cast<std::size_t>(index);
  if (i >= container->GetTransform()->childCount()) return nullptr;
  return container->GetTransform()->GetChild(i)->gameObject();
}

void PlayerCustomization::Initialize(std::shared_ptr<PopupData> data) {
  auto record = std::dynamic_pointer_cast<Data>(std::move(data));
  _data = record ? record : FillFromRoster();
  engine::GameObject* container = _colorsContainer.Get();
  const engine::GameObject* slotTemplate = _colorSlotPrefab.Get();
  // The slots are built once; later calls, such as those from Refresh, only repaint them. The flag
  // is set only when both container and template exist, so an early call without them leaves the
  // building to a later one.
  if (!_initialized && container != nullptr && slotTemplate != nullptr) {
    _initialized = true;
    engine::Transform* parent = container->GetTransform();
    while (parent->childCount() > 0) {
      engine::GameObject* old = parent->GetChild(0)->gameObject();
      old->GetTransform()->SetParent(nullptr, false);  // out of the count at once
      engine::Object::Destroy(old);
    }
    for (std::size_t i = 0; i < kColors; ++i) {
      engine::GameObject* slot = engine::GameObject::Instantiate(*slotTemplate, parent);
      slot->SetName("Slot" + std::to_string(i));
      slot->SetActive(true);
      slot->GetTransform()->SetLocalScale({1, 1, 1});
      const int index = static_cast<int>(i);
      if (auto* rect = slot->GetComponent<engine::RectTransform>();
          rect != nullptr && _columns > 0) {
        // The anchor is the container's upper left corner and y grows upwards, hence the minus
        // below. With 4 columns and a step of 100, slot 6 is in column 2, row 1, and its position
        // is (250, -150).
        const int column = index % _columns, row = index / _columns;
        rect->anchorMin = rect->anchorMax = {0, 1};
        rect->anchoredPosition = {_slotStep.x * (static_cast<float>(column) + 0.5f),
                                  -_slotStep.y * (static_cast<float>(row) + 0.5f)};
      }
      if (auto* button = slot->GetComponent<engine::Button>()) {
        button->onClick.Add([this, index] { OnClickColorSlot(index); });
      }
      if (engine::Image* frame = PartImage(slot, kFrame)) frame->color = kBlack;
      if (engine::Image* swatch = PartImage(slot, kSwatch)) {
        swatch->color = Game::Constants::CharacterColor(index);
      }
      if (engine::GameObject* taken = Part(slot, kTaken)) taken->SetActive(false);
      if (engine::GameObject* bar = Part(slot, kProgress)) bar->SetActive(false);
    }
  }
  // Repaints every slot as if no colour were the player's own, which also clears the frame of a
  // previous choice. The call after the loop must come last: it swaps the "taken" marker on the
  // player's own colour for the frame, and keeps that colour marked taken in the record so that a
  // click on it does nothing.
  for (std::size_t i = 0; i < kColors; ++i) {
    SetSlotTaken(static_cast<int>(i), _data->TakenSlots[i], false);
  }
  SetSlotTaken(_data->ColorIndex, true, true);
  if (engine::Image* body = _characterBody.Get()) {
    body->color = Game::Constants::CharacterColor(_data->ColorIndex);
  }
}

// Another player's colour gets the marker and a black frame, the player's own gets the highlighted
// frame without the marker, and a free one gets neither. The record is updated even when the slot
// object is missing.
void PlayerCustomization::SetSlotTaken(int index, bool taken, bool currentPlayer) {
  if (!ValidColor(index)) return;
  engine::GameObject* slot = Slot(index);
  if (engine::GameObject* marker = Part(slot, kTaken)) marker->SetActive(taken && !currentPlayer);
  if (engine::Image* frame = PartImage(slot, kFrame)) {
    frame->color = taken && currentPlayer ? _chosenSlotColor : kBlack;
  }
  if (_data) _data->TakenSlots[static_cast<std::size_t>(index)] = taken;
}

void PlayerCustomization::Refresh(int leaving) { Initialize(FillFromRoster(leaving)); }

void PlayerCustomization::UpdateUI(const Game::EventData*) { Refresh(0); }

void PlayerCustomization::OnPlayerLeft(const Game::EventData* data) {
  // The leaver is still in the roster while its notice goes round.
  const auto* left = Game::EventCast<Game::EventDataInt>(data);
  // Leaves the leaver's colour out of the taken ones: if player 4 wore colour 7, slot 7 opens at
  // once.
  Refresh(left != nullptr ? left->value : 0);
}

void PlayerCustomization::OnClickColorSlot(int index) {
  if (!ValidColor(index) || _data == nullptr) return;
  // Real time of the loop's clock: independent of game time, and never jumps as the calendar
  // clock may.
  const double now = engine::Time::realtimeSinceStartup();
  // The cooldown runs from the click, not from the answer: after a pick at 10.0 s that is answered
  // at 10.3 s, the next is accepted from 12.0 s. The taken test also stops a click on the player's
  // own colour.
  if (_busy || now < _cooldownExpireTime || _data->TakenSlots[static_cast<std::size_t>(index)]) {
    return;
  }
  // OnPlayerCustomize matches the answer against these fields, so they are set before the request
  // goes out.
  _busy = true;
  _requested = index;
  _cooldownExpireTime = now + kCooldownSeconds;
  _answerTimer = kAnswerTimeoutSeconds;
  net::PacketHelper::SendPlayerCustomize(static_cast<std::uint8_t>(index));
  engine::GameObject* bar = Part(Slot(index), kProgress);
  if (bar == nullptr) return;
  bar->SetActive(true);
  engine::Vector3 scale = bar->GetTransform()->localScale();
  scale.y = 0;
  bar->GetTransform()->SetLocalScale(scale);
  // The slot may be destroyed before the tween ends, so the callback holds a handle, which then
  // yields null, and not the raw pointer.
  engine::Handle<engine::GameObject> held(bar);
  _runningTween = engine::Tweens::Play(
      bar, engine::TweenSteps::ScaleAxis(bar->GetTransform(), 1, 1.0f, kProgressSeconds), [held] {
        if (engine::GameObject* b = held.Get()) b->SetActive(false);
      });
  // Without a running tween no callback would ever hide the bar.
  if (!_runningTween) bar->SetActive(false);
}

void PlayerCustomization::OnPlayerCustomize(const Game::EventData* data) {
  const auto* changed = Game::EventCast<Game::EventPlayerCustomizedData>(data);
  const Game::GameplayManager* match = Game::GameplayManager::i();
  // Only a change this player started, while a pick is pending, counts as the answer. If colour 5
  // was requested and the message carries 3, the pick was refused. Any other change skips this
  // block and just repaints the grid from the roster.
  if (changed != nullptr && match != nullptr && _busy &&
      changed->Initiator == match->GetMyPlayerNumber()) {
    _busy = false;
    _answerTimer = 0;
    // The server answers a refused pick with the colour unchanged.
    if (changed->PlayerNumber == changed->Initiator && changed->ColorIndex != _requested) {
      Say("That colour is taken. Pick another one.");
    }
    _requested = -1;
  }
  Refresh(0);
}

void PlayerCustomization::Say(const char* text) {
  engine::Text* notice = _notice.Get();
  if (notice == nullptr) return;
  notice->SetText(text);
  notice->gameObject()->SetActive(true);
  _noticeTimer = kNoticeSeconds;
}

bool PlayerCustomization::NoticeShown() const {
  const engine::Text* notice = _notice.Get();
  return notice != nullptr && notice->gameObject()->ActiveSelf();
}

// Esc comes here too. Closing is refused while a pick is pending, and the timeout in Update keeps
// that from lasting beyond about five seconds.
void PlayerCustomization::OnClickBack() {
  if (_busy) return;
  if (PopupManager* manager = PopupManager::i()) manager->Close(Popup::PlayerCustomization);
}

void PlayerCustomization::Update() {
  const float dt = engine::Time::unscaledDeltaTime();
  // Counts in unscaled time, so slowed or paused game time does not stretch the wait. An answer
  // that arrives after the timeout, with no new pick pending, only repaints the grid.
  if (_busy && _answerTimer > 0) {
    _answerTimer -= dt;
    if (_answerTimer <= 0) {
      // No answer: stop waiting rather than keep the picker (and its back button) locked.
      _busy = false;
      _requested = -1;
      Say("The server did not answer. Try again.");
      Refresh(0);
    }
  }
  if (_noticeTimer > 0) {
    _noticeTimer -= dt;
    if (_noticeTimer <= 0) {
      if (engine::Text* notice = _notice.Get()) notice->gameObject()->SetActive(false);
    }
  }
}

void PlayerCustomization::OnEnable() {
  Game::EventManager* bus = Game::EventManager::i();
  if (bus == nullptr) return;
  bus->Listen(Game::EventNames::PlayerCustomized, this, &PlayerCustomization::OnPlayerCustomize);
  bus->Listen(Game::EventNames::PlayerJoined, this, &PlayerCustomization::UpdateUI);
  bus->Listen(Game::EventNames::PlayerDisconnected, this, &PlayerCustomization::OnPlayerLeft);
}

// The cooldown is deliberately not among the fields reset here: closing and reopening the picker
// does not shorten the wait between requests.
void PlayerCustomization::OnDisable() {
  // Closed (the match started, or the scene goes): a later opening starts from the roster.
  _busy = false;
  _requested = -1;
  _answerTimer = 0;
  if (Game::EventManager* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
}

}  // namespace popups
