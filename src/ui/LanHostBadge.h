#pragma once

#include <string>

#include "engine/Handle.h"
#include "match/MatchFeature.h"

namespace engine {
class GameObject;
}

namespace ui {

struct LanHost;

// The lobby's line for a player who hosts on the local network: the address others join at
// (picking the room in their "Rooms on this network", or with --router), under the waiting
// banner that shows the room code; with no network found, the note that only this machine can
// join. Shown while the room waits for its start.
class LanHostBadge final : public Game::MatchFeature {
 public:
  explicit LanHostBadge(const LanHost& host);
  // The line it shows.
  static std::string Text(const LanHost& host);

  void Attach(Game::MessageRouter&) override {}
  void BuildHud(engine::GameObject& hud) override;
  void Update(float deltaTime) override;

  engine::GameObject* Badge() const { return badge_.Get(); }

 private:
  std::string text_;
  engine::Handle<engine::GameObject> badge_;
};

}  // namespace ui
