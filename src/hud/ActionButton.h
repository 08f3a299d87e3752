#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/gfx/Sprite.h"
#include "engine/ui/Text.h"
#include "match/EventData.h"

namespace engine {
class Button;
class Image;
}  // namespace engine

namespace hud {

class UI;

using Game::EntityType;
using Game::EventSensorTriggeredData;

// One context button of the match HUD (kill, report, use, vent, …). It keeps the things in the
// local player's reach that its sensor reported, picks the nearest of them on a press, and may run
// a cooldown shown as "14 Sec". The HUD decides when it is shown and enabled; subclasses say what
// a press does.
//
// Scene contract: the button's object carries an engine::Button (its interactable flag is the
// enabled state) and an engine::Image (its sprite is the face). `CooldownText` and `Caption` are
// optional labels on children.
class ActionButton : public engine::Component {
 public:
  using Sprite = std::shared_ptr<const engine::Sprite>;

  Sprite ActiveSprite, InactiveSprite, AltActiveSprite, AltInactiveSprite;
  engine::Handle<engine::Text> CooldownText;
  bool HasCooldown = false;
  float CooldownTime = 0;
  // The caption, and the one it shows in alternate mode (vent: "EXIT"); both optional.
  engine::Handle<engine::Text> Caption;
  std::string ActiveCaption, AltCaption;
  // The HUD the button belongs to; set when the HUD is built.
  engine::Handle<UI> Hud;

  ActionButton() = default;
  ActionButton(const ActionButton&) = delete;
  ActionButton& operator=(const ActionButton&) = delete;

  int GetSensorDataCount() const { return static_cast<int>(entries_.size()); }
  bool HasEntries() const { return !entries_.empty(); }
  // Stores `data` under its scene object, replacing what that object had.
  void AddSensorData(const EventSensorTriggeredData& data);
  // Removes the entry of the same object and type (the id is not compared).
  void RemoveSensorData(const EventSensorTriggeredData& data);
  // Removes every entry of `type` with `id`, whatever its object (a figure that died in reach).
  void RemoveSensorDataById(EntityType type, std::uint8_t id);
  void ClearSensorData() { entries_.clear(); }
  // Drops the entries whose object was destroyed while in reach; true when one went.
  bool DropVanished();
  // The entry nearest the local figure in the plane; of equal distances the first stored wins.
  std::optional<EventSensorTriggeredData> GetDataForClosestObject() const;
  const std::vector<EventSensorTriggeredData>& Entries() const { return entries_; }

  void SetActive(bool active);
  void Show() { SetActive(true); }
  void Hide() { SetActive(false); }
  bool Shown() const;

  virtual void SetEnabled(bool enabled);
  void Enable();
  void Disable();
  bool Interactable() const;
  // Hides or shows the look while the object stays active; interactable again only if the face
  // is the active sprite.
  void SetVisible(bool visible);
  bool Visible() const { return visible_; }
  void SetAltModeActive(bool alt);
  bool AltModeActive() const { return m_AltModeActive; }

  virtual void OnAction() {}

  void EnableAfterCooldown(bool enable) { m_EnableAfterCooldown = enable; }
  bool EnablesAfterCooldown() const { return m_EnableAfterCooldown; }
  void ActivateCooldown(float seconds);
  void PauseCooldown() { m_PauseCooldown = true; }
  void UnpauseCooldown() { m_PauseCooldown = false; }
  bool IsCooldownPaused() const { return m_PauseCooldown; }
  virtual void DeactivateCooldown();
  bool IsCooldownActive() const { return m_UnderCooldown; }

  // The cooldown text of `seconds` left: whole seconds truncated, then " Sec".
  static std::string FormatCooldown(float seconds);

  void Awake() override;
  void Update() override;

 protected:
  engine::Button* ButtonComponent() const;
  engine::Image* ImageComponent() const;
  void ShowCooldownText(bool show);
  // The nearest entry, or none when the button has none.
  std::optional<EventSensorTriggeredData> Nearest() const { return GetDataForClosestObject(); }

 private:
  std::vector<EventSensorTriggeredData> entries_;  // in the order they came
  bool m_AltModeActive = false;
  bool m_PauseCooldown = false;
  bool m_EnableAfterCooldown = false;
  bool m_UnderCooldown = false;
  bool visible_ = true;
  int shownSeconds_ = -1;  // what the cooldown text shows, so it is set only when it changes
};

// Nearest living non-Imposter figure: the kill request; the entry goes. The target is kept until
// the server answers, so that a refused kill (the server refuses in silence) can give it back.
class KillActionButton final : public ActionButton {
 public:
  void OnAction() override;
  // The target of the unanswered request back in the entries, if it is still alive and there.
  void RestoreTarget();
  void ForgetTarget() { target_.reset(); }

 private:
  std::optional<EventSensorTriggeredData> target_;
};

// Nearest body: the report (the world sends it); the entry goes.
class ReportActionButton final : public ActionButton {
 public:
  void OnAction() override;
};

// Nearest station: a task start, a repair start (living players only) or the admin table.
class UseActionButton final : public ActionButton {
 public:
  void OnAction() override;
};

// Nearest vent: in, or out while inside.
class VentActionButton final : public ActionButton {
 public:
  void OnAction() override;
};

// The emergency button in reach: the emergency-meeting popup.
class EmergencyActionButton final : public ActionButton {
 public:
  void OnAction() override;
};

// The camera screen in reach: asks for the camera view.
class CameraActionButton final : public ActionButton {
 public:
  void OnAction() override;
};

// The admin table in reach: asks for the admin map.
class RadarActionButton final : public ActionButton {
 public:
  void OnAction() override;
};

// The map: its press is bound to the HUD's map toggle.
class MapActionButton final : public ActionButton {};
class PrimaryActionButton final : public ActionButton {};
class SecondaryActionButton final : public ActionButton {};

// The sabotage button: runs its cooldown and opens the sabotage map.
class SabotageActionButton final : public ActionButton {
 public:
  void OnAction() override;
};

// The chat button (no cooldown, no entries): a notification dot, shown and hidden.
class ChatActionButton final : public engine::Component {
 public:
  engine::Handle<engine::GameObject> m_Notification;

  void SetNotification(bool on);
  bool Notification() const;
  void Show();
  void Hide();
  bool Shown() const;
};

}  // namespace hud
