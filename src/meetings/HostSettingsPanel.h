#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Handle.h"
#include "match/MatchFeature.h"
#include "sim/HostSettings.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

namespace meetings {

// The lobby's room settings panel of a room with a host (a private room): one row per setting
// the host may change, with its value, and for the host a "-" and a "+" button that ask the
// server for the set with that value stepped (held within its range); the other players see the
// values only. The values shown are always the server's: a press changes nothing here until the
// server's broadcast of the settings in force comes back, so a refused request leaves the panel
// as it was. Shown while the room waits for players or counts down to the start; gone with the
// start.
class HostSettingsPanel final : public Game::MatchFeature {
 public:
  void Attach(Game::MessageRouter&) override {}
  void BuildHud(engine::GameObject& hud) override;
  void Update(float deltaTime) override;

  // A row's button: `steps` of the setting's step up (positive) or down. Only the host asks.
  void Step(skarvel::sim::HostSetting setting, int steps);
  // Where a request goes; the game channel unless a test or tool replaces it.
  std::function<void(const skarvel::sim::HostSettingValues&)> send;

  engine::GameObject* Panel() const { return panel_.Get(); }
  // The row's shown value ("30 s") and its two buttons, for readers of the panel.
  engine::Text* ValueLabel(skarvel::sim::HostSetting setting) const;
  engine::Button* Minus(skarvel::sim::HostSetting setting) const;
  engine::Button* Plus(skarvel::sim::HostSetting setting) const;

  // How a value reads on the panel: seconds with " s", the rest as numbers.
  static std::string FormatValue(skarvel::sim::HostSetting setting, int value);

 private:
  void Refresh();

  engine::Handle<engine::GameObject> panel_;
  engine::Handle<engine::Text> hostLine_;
  std::array<engine::Handle<engine::Text>, skarvel::sim::kHostSettingCount> values_;
  std::array<engine::Handle<engine::Button>, skarvel::sim::kHostSettingCount> minus_, plus_;
  std::uint32_t shownRevision_ = 0;
  bool shownHost_ = false;
  bool shown_ = false;
};

}  // namespace meetings
