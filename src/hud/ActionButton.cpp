/*
 * Keeps, for each HUD action button, the things in reach, its look and its cooldown, and carries
 * out its press. Sensor events add and remove entries; the kill, report, use and vent buttons act
 * on the entry Nearest() gives and stop if there is none, while the others open a part of the HUD.
 * Enable and Disable set both whether the button can be pressed and its sprite, so a change of
 * mode goes through them. A cooldown disables the button and counts down in Update until
 * DeactivateCooldown.
 */
#include "hud/ActionButton.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "hud/HudLinks.h"
#include "hud/UI.h"
#include "match/Constants.h"
#include "match/World.h"
#include "net/PacketHelper.h"

namespace hud {

// ---------------------------------------------------------------------------------------------
// Entries

void ActionButton::AddSensorData(const EventSensorTriggeredData& data) {
  const engine::GameObject* object = data.object.Get();
  // One entry per object: new data from the same object replaces the old in place.
  for (EventSensorTriggeredData& e : entries_) {
    if (e.object.Get() == object) {
      e = data;
      return;
    }
  }
  entries_.push_back(data);
}

// Matches on type and object, not on id, and takes out one entry at most.
void ActionButton::RemoveSensorData(const EventSensorTriggeredData& data) {
  const engine::GameObject* object = data.object.Get();
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) {
    return e.type == data.type && e.object.Get() == object;
  });
  if (it != entries_.end()) entries_.erase(it);
}

// Needs no object, so it also finds entries whose object is already destroyed.
void ActionButton::RemoveSensorDataById(EntityType type, std::uint8_t id) {
  std::erase_if(entries_, [&](const auto& e) { return e.type == type && e.id == id; });
}

// Tells the caller whether anything was dropped.
bool ActionButton::DropVanished() {
  return std::erase_if(entries_, [](const auto& e) { return e.object.Get() == nullptr; }) > 0;
}

// Compares squared distances in x and y only: from (0, 0), things at (3, 4) and (6, 0) give 25 and
// 36, so the first wins. On a tie the earlier entry stays. Without a world or a player it measures
// from the origin. The result is a copy, so a press can go on using it after removing the entry.
std::optional<EventSensorTriggeredData> ActionButton::GetDataForClosestObject() const {
  const Game::World* world = Game::World::i();
  const Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
  const engine::Vector3 at = me != nullptr ? me->transform()->position() : engine::Vector3{};
  const EventSensorTriggeredData* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (const EventSensorTriggeredData& e : entries_) {
    engine::GameObject* object = e.object.Get();
    // A thing destroyed while in reach (a body cleared away) is out of reach.
    if (object == nullptr) continue;
    const engine::Vector3 p = object->transform()->position();
    const float dx = p.x - at.x;
    const float dy = p.y - at.y;
    const float distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &e;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

// ---------------------------------------------------------------------------------------------
// Look

engine::Button* ActionButton::ButtonComponent() const { return GetComponent<engine::Button>(); }
engine::Image* ActionButton::ImageComponent() const { return GetComponent<engine::Image>(); }

void ActionButton::SetActive(bool active) {
  if (engine::GameObject* go = gameObject()) go->SetActive(active);
}

// Asks only for the object's own switch: a button hidden by SetVisible or by an inactive parent
// still counts as shown.
bool ActionButton::Shown() const {
  const engine::GameObject* go = gameObject();
  return go != nullptr && go->ActiveSelf();
}

bool ActionButton::Interactable() const {
  const engine::Button* button = ButtonComponent();
  return button != nullptr && button->interactable;
}

void ActionButton::SetEnabled(bool enabled) {
  if (enabled) {
    Enable();
  } else {
    Disable();
  }
}

void ActionButton::Enable() {
  if (engine::Button* button = ButtonComponent()) button->interactable = true;
  if (engine::Image* image = ImageComponent()) {
    // The sprite depends on the mode, so a change of mode has to come through here or Disable
    // again.
    image->sprite = m_AltModeActive ? AltActiveSprite : ActiveSprite;
  }
}

void ActionButton::Disable() {
  if (engine::Button* button = ButtonComponent()) button->interactable = false;
  if (engine::Image* image = ImageComponent()) {
    image->sprite = m_AltModeActive ? AltInactiveSprite : InactiveSprite;
  }
}

void ActionButton::SetAltModeActive(bool alt) {
  // Set first, because Enable and Disable read it. Running the one that fits the present state
  // swaps the sprite and leaves the button as pressable as it was.
  m_AltModeActive = alt;
  if (engine::Text* caption = Caption.Get(); caption != nullptr && !AltCaption.empty()) {
    caption->SetText(alt ? AltCaption : ActiveCaption);
  }
  if (Interactable()) {
    Enable();
  } else {
    Disable();
  }
}

// Hides the button without deactivating its object, so a running cooldown is not stopped.
void ActionButton::SetVisible(bool visible) {
  visible_ = visible;
  engine::Button* button = ButtonComponent();
  engine::Image* image = ImageComponent();
  // The whole look goes with the face: caption and key hint too.
  if (auto* group = GetComponent<engine::CanvasGroup>()) {
    group->alpha = visible ? 1.0f : 0.0f;
    group->blocksRaycasts = visible;
  }
  if (!visible) {
    if (button != nullptr) button->interactable = false;
    ShowCooldownText(false);
    return;
  }
  if (button != nullptr) {
    // The sprite carries the state over the hidden time: after a Disable meanwhile it is no longer
    // ActiveSprite, and the button comes back unpressable.
    button->interactable =
        image != nullptr && image->sprite != nullptr && image->sprite == ActiveSprite;
  }
  ShowCooldownText(CooldownTime > 0);
}

void ActionButton::ShowCooldownText(bool show) {
  if (engine::Text* text = CooldownText.Get()) text->gameObject()->SetActive(show);
}

// ---------------------------------------------------------------------------------------------
// Cooldown

std::string ActionButton::FormatCooldown(float seconds) {
  // The cap keeps the conversion to int in range. Fractions are cut, not rounded: 3.9 gives "3
  // Sec", and a negative time "0 Sec".
  const float clamped = std::clamp(seconds, 0.0f, 1e6f);
  return std::to_string(static_cast<int>(clamped)) + " Sec";
}

// A call during a cooldown starts it over with the new time. With zero or less the button is still
// disabled, until the next Update that is not paused.
void ActionButton::ActivateCooldown(float seconds) {
  CooldownTime = seconds;
  m_UnderCooldown = true;
  // No whole second equals -1, so the next text is written whatever was shown before.
  shownSeconds_ = -1;
  ShowCooldownText(visible_);
  if (engine::Text* text = CooldownText.Get(); text != nullptr && seconds > 0) {
    shownSeconds_ = static_cast<int>(std::min(seconds, 1e6f));
    text->SetText(FormatCooldown(seconds));
  }
  Disable();
}

void ActionButton::DeactivateCooldown() {
  CooldownTime = 0;
  m_UnderCooldown = false;
  ShowCooldownText(false);
  // m_EnableAfterCooldown is a request for one cooldown and is used up here. Without it the button
  // stays disabled until something else enables it.
  if (m_EnableAfterCooldown) {
    m_EnableAfterCooldown = false;
    Enable();
  }
}

void ActionButton::Awake() { ShowCooldownText(false); }

void ActionButton::Update() {
  if (!m_UnderCooldown || m_PauseCooldown) return;
  CooldownTime -= engine::Time::deltaTime();
  // Not a number counts as run out: a cooldown never sticks.
  if (!(CooldownTime > 0)) {
    DeactivateCooldown();
    return;
  }
  // The text is written only when the whole second changes: from 5.01 to 4.99 it becomes "4 Sec",
  // from 4.98 to 4.96 nothing happens.
  const int whole = static_cast<int>(std::min(CooldownTime, 1e6f));
  if (whole == shownSeconds_) return;
  shownSeconds_ = whole;
  if (engine::Text* text = CooldownText.Get()) text->SetText(FormatCooldown(CooldownTime));
}

// ---------------------------------------------------------------------------------------------
// Presses

void KillActionButton::OnAction() {
  const auto target = Nearest();
  if (!target) return;
  // Kept for RestoreTarget, as the entry itself leaves the list below and a second press cannot
  // pick it again.
  target_ = target;
  if (Game::World* world = Game::World::i()) world->KillPlayer(target->id);
  RemoveSensorData(*target);
}

// Puts the last kill's target back in reach if its object still exists and its player is alive.
// target_ is cleared before these checks, so each kill can be restored once at most.
void KillActionButton::RestoreTarget() {
  if (!target_) return;
  const EventSensorTriggeredData target = *target_;
  target_.reset();
  const Game::World* world = Game::World::i();
  const Game::PlayerController* figure =
      world != nullptr ? world->GetPlayerController(target.id) : nullptr;
  if (!target.object || figure == nullptr || !figure->IsAlive()) return;
  AddSensorData(target);
}

void ReportActionButton::OnAction() {
  const auto body = Nearest();
  if (!body) return;
  if (Game::World* world = Game::World::i()) world->ReportDeadBody(body->id);
  RemoveSensorData(*body);
}

// The station stays in the list, unlike a kill or report target; instead the button is disabled
// after a press on any type of station.
void UseActionButton::OnAction() {
  const auto station = Nearest();
  if (!station) return;
  UI* hud = Hud.Get();
  switch (station->type) {
    case EntityType::TaskObject:
      net::PacketHelper::SendStartTask(station->id);
      if (hud != nullptr && hud->taskStations != nullptr) {
        hud->taskStations->SetCurrentTask(station->id);
      }
      break;
    case EntityType::Sabotage: {
      const Game::World* world = Game::World::i();
      // A dead player sends no packet and gets no current task, but the button is still disabled
      // below.
      if (world != nullptr && world->IsLocalPlayerDead()) break;
      net::PacketHelper::SendSabotageStartTask(station->id);
      if (hud != nullptr && hud->taskStations != nullptr) {
        hud->taskStations->SetCurrentTask(station->id);
      }
      break;
    }
    case EntityType::Admin:
      if (hud != nullptr) hud->RequestAdmin();
      break;
    default:
      break;
  }
  Disable();
}

void VentActionButton::OnAction() {
  const auto vent = Nearest();
  if (!vent) return;
  Game::World* world = Game::World::i();
  const Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
  // The player's state decides, not the button's mode, so the two are brought back in step if they
  // differ.
  if (me != nullptr && me->IsVenting()) {
    SetAltModeActive(false);
    // world is not null here, since me came from it.
    world->ExitVent(vent->id);
  } else {
    SetAltModeActive(true);
    if (world != nullptr) world->EnterVent(vent->id);
  }
}

void EmergencyActionButton::OnAction() {
  // The popup opens only with something in reach.
  if (!HasEntries()) return;
  UI* hud = Hud.Get();
  if (hud != nullptr && hud->openers.emergencyPopup) hud->openers.emergencyPopup();
}

void CameraActionButton::OnAction() {
  if (UI* hud = Hud.Get()) hud->RequestCamera();
}

// Takes the same way as the use button at an Admin station.
void RadarActionButton::OnAction() {
  if (UI* hud = Hud.Get()) hud->RequestAdmin();
}

void SabotageActionButton::OnAction() {
  UI* hud = Hud.Get();
  if (hud != nullptr && hud->openers.sabotageMap) hud->openers.sabotageMap();
}

// ---------------------------------------------------------------------------------------------
// Chat

void ChatActionButton::SetNotification(bool on) {
  if (engine::GameObject* dot = m_Notification.Get()) dot->SetActive(on);
}

// The dot's own active flag is the only record, so without a dot this stays false even after
// SetNotification(true).
bool ChatActionButton::Notification() const {
  const engine::GameObject* dot = m_Notification.Get();
  return dot != nullptr && dot->ActiveSelf();
}

void ChatActionButton::Show() { gameObject()->SetActive(true); }
void ChatActionButton::Hide() { gameObject()->SetActive(false); }
bool ChatActionButton::Shown() const { return gameObject()->ActiveSelf(); }

}  // namespace hud
