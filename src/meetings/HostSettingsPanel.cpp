/*
 * Builds the lobby's settings panel once and then keeps it in step with the match state. Update
 * decides each frame whether the panel shows, and calls Refresh only when the settings' revision
 * or the local player's host role differs from what was last drawn. A button press runs through
 * Step, which computes a full set of values and passes it to `send`; the labels change later, when
 * the match state carries a new revision.
 */
#include "meetings/HostSettingsPanel.h"

#include <cstddef>

#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "hud/HudWidgets.h"
#include "match/GameplayManager.h"
#include "net/PacketHelper.h"

namespace meetings {

namespace {

namespace sim = skarvel::sim;
namespace w = hud::widgets;
using engine::TextAnchor;

// The panel keeps to the screen's left edge, between the waiting banner above and the joystick
// below, clear of both at 1280x720.
constexpr float kRowHeight = 48.0f;
constexpr float kWidth = 244.0f;
constexpr float kHeaderHeight = 72.0f;
constexpr float kTop = 12.0f;

// The setting's number is its place in values_, minus_ and plus_. BuildHud and Refresh cast the
// loop index back the same way, so the enum has to count from 0 without gaps.
std::size_t Index(sim::HostSetting s) { return static_cast<std::size_t>(s); }

bool Seconds(sim::HostSetting s) {
  return s == sim::HostSetting::KillCooldown || s == sim::HostSetting::Discussion ||
         s == sim::HostSetting::Voting;
}

// Step and Update share this test, so requests stop in the same states in which the panel hides.
bool Lobby(const Game::GameplayManager& match) {
  return match.GetState() == Game::GameplayManager::State::WaitingForPlayers ||
         match.GetState() == Game::GameplayManager::State::Starting;
}

}  // namespace

// A kill cooldown of 30 reads "30 s"; a setting that is not a time reads as the bare number.
std::string HostSettingsPanel::FormatValue(sim::HostSetting setting, int value) {
  return std::to_string(value) + (Seconds(setting) ? " s" : "");
}

void HostSettingsPanel::BuildHud(engine::GameObject& hud) {
  // Set here, so a replacement for `send` must be installed after BuildHud or it is overwritten.
  send = &net::PacketHelper::SendRoomSettings;
  const float height = kHeaderHeight + kRowHeight * sim::kHostSettingCount + 10.0f;
  auto* panel = w::Rect("HostSettings", &hud, {0, 1}, {kWidth / 2 + 12, -kTop - height / 2},
                        {kWidth, height});
  w::AddImage(panel, {0.06f, 0.08f, 0.16f, 0.86f});
  auto* title = w::Rect("Title", panel, {0.5f, 1}, {0, -22}, {kWidth - 20, 30});
  w::AddText(title, "ROOM SETTINGS", 23, TextAnchor::MiddleLeft, {1, 0.92f, 0.55f, 1});
  auto* host = w::Rect("Host", panel, {0.5f, 1}, {0, -52}, {kWidth - 20, 24});
  hostLine_ = w::AddText(host, "", 17, TextAnchor::MiddleLeft, {0.75f, 0.8f, 0.9f, 1});
  hostLine_.Get()->supportRichText = false;  // carries the host's own name
  hostLine_.Get()->wrap = false;
  for (std::size_t i = 0; i < sim::kHostSettingCount; ++i) {
    const auto setting = static_cast<sim::HostSetting>(i);
    // Centre of row i below the panel's top: row 0 lies at -72 - 24 = -96, row 1 at -144. Rows are
    // drawn 42 high, which leaves a gap of 6.
    const float y = -kHeaderHeight - kRowHeight * (static_cast<float>(i) + 0.5f);
    auto* row = w::Rect(std::string(sim::RangeOf(setting).label), panel, {0.5f, 1}, {0, y},
                        {kWidth - 16, kRowHeight - 6});
    w::AddImage(row, {0.12f, 0.15f, 0.26f, 1});
    // The name ends before the minus button (which starts 124 px from the row's right end).
    auto* label = w::Rect("Label", row, {0, 0.5f}, {52, 0}, {96, kRowHeight - 6});
    w::AddText(label, std::string(sim::RangeOf(setting).label), 16, TextAnchor::MiddleLeft);
    // Measured from the row's right end, minus covers 124 to 92, the value 91 to 37 and plus 36 to
    // 4. Widening one of them makes it overlap its neighbour.
    auto* value = w::Rect("Value", row, {1, 0.5f}, {-64, 0}, {54, kRowHeight - 6});
    values_[i] = w::AddText(value, "", 19, TextAnchor::MiddleCenter, {0.7f, 0.95f, 0.7f, 1});
    minus_[i] =
        w::Button("Minus", row, {1, 0.5f}, {-108, 0}, {32, 32}, "-", {0.3f, 0.33f, 0.45f, 1}, 24);
    plus_[i] =
        w::Button("Plus", row, {1, 0.5f}, {-20, 0}, {32, 32}, "+", {0.3f, 0.33f, 0.45f, 1}, 24);
    // The buttons' callbacks hold a bare `this`, so they test the panel's handle first and drop
    // the press once the panel is gone.
    const engine::Handle<engine::GameObject> self(panel);
    minus_[i].Get()->onClick.Add([this, self, setting] {
      if (self) Step(setting, -1);
    });
    plus_[i].Get()->onClick.Add([this, self, setting] {
      if (self) Step(setting, +1);
    });
  }
  panel_ = panel;
  panel->SetActive(false);  // until a room with a host says so
}

engine::Text* HostSettingsPanel::ValueLabel(sim::HostSetting setting) const {
  return values_[Index(setting)].Get();
}
engine::Button* HostSettingsPanel::Minus(sim::HostSetting setting) const {
  return minus_[Index(setting)].Get();
}
engine::Button* HostSettingsPanel::Plus(sim::HostSetting setting) const {
  return plus_[Index(setting)].Get();
}

void HostSettingsPanel::Step(sim::HostSetting setting, int steps) {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  // Host role and lobby state are checked at the press itself, since Step is public and can be
  // called without the buttons.
  if (match == nullptr || !match->IsLocalPlayerHost() || !Lobby(*match) || !send) return;
  const Game::GameplayManager::RoomHostSettings& now = match->GetRoomHostSettings();
  const sim::HostSettingValues wanted =
      sim::Stepped(now.values, setting, steps, match->GetGameDetails().MaxPlayers);
  // A step that leaves the set as it was, as at the end of a range, sends nothing.
  if (wanted != now.values) send(wanted);
}

void HostSettingsPanel::Update(float) {
  engine::GameObject* panel = panel_.Get();
  const Game::GameplayManager* match = Game::GameplayManager::i();
  if (panel == nullptr) return;
  // A host number of 0 means the room has no host, and the panel stays hidden. A missing match
  // hides it too.
  const bool show = match != nullptr && match->GetRoomHostSettings().host != 0 && Lobby(*match);
  if (show != shown_) {
    shown_ = show;
    panel->SetActive(show);
    shownRevision_ = 0;  // refresh on showing
  }
  if (!show) return;
  const bool host = match->IsLocalPlayerHost();
  // The host role is compared besides the revision because it decides the host line and whether
  // the buttons appear.
  if (match->GetRoomHostSettings().revision != shownRevision_ || host != shownHost_) Refresh();
}

void HostSettingsPanel::Refresh() {
  // The match is dereferenced unchecked: Update gets here only after `show` has proved that there
  // is one.
  const Game::GameplayManager& match = *Game::GameplayManager::i();
  const Game::GameplayManager::RoomHostSettings& now = match.GetRoomHostSettings();
  shownRevision_ = now.revision;
  shownHost_ = match.IsLocalPlayerHost();
  if (engine::Text* line = hostLine_.Get()) {
    const Game::GamePlayer* host = match.GetPlayer(now.host);
    // The host's number may have no player entry, and the name then reads "?".
    line->SetText(shownHost_ ? "You are the host"
                             : "Host: " + (host != nullptr ? host->Name : std::string("?")));
  }
  const int maxPlayers = match.GetGameDetails().MaxPlayers;
  for (std::size_t i = 0; i < sim::kHostSettingCount; ++i) {
    const auto setting = static_cast<sim::HostSetting>(i);
    if (engine::Text* value = values_[i].Get()) value->SetText(FormatValue(setting, now.values[i]));
    if (engine::Button* minus = minus_[i].Get()) {
      minus->gameObject()->SetActive(shownHost_);
      // At a limit the button stays visible but cannot be pressed. The upper limit depends on the
      // room's player maximum, so it is asked for with that number.
      minus->interactable = now.values[i] > sim::RangeOf(setting).min;
    }
    if (engine::Button* plus = plus_[i].Get()) {
      plus->gameObject()->SetActive(shownHost_);
      plus->interactable = now.values[i] < sim::MaxOf(setting, maxPlayers);
    }
  }
}

}  // namespace meetings
