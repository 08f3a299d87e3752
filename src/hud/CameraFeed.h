#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "sim/Vec2.h"

namespace engine {
class GameObject;
class Image;
}  // namespace engine
namespace skarvel::sim {
class Station;
struct SecurityCamera;
}  // namespace skarvel::sim

namespace hud {

// One security camera's feed: a schematic of the part of the station the camera sees (floor,
// obstacles, vents and task stations, cut to its view) with the living figures and the bodies
// inside that view, moved every frame while the feed's object is active.
class CameraFeed final : public engine::Component {
 public:
  // The feed's object "Camera" + number under `parent`, `size` pixels, placed at `position`
  // from the parent's centre.
  static CameraFeed* Build(engine::GameObject* parent, const skarvel::sim::Station& station,
                           const skarvel::sim::SecurityCamera& camera, engine::Vector2 position,
                           engine::Vector2 size, int maxPlayers);

  // Where a world point shows in the feed: pixels from the feed picture's centre.
  engine::Vector2 ToFeed(skarvel::sim::Vec2 world) const;
  // Bit n set: player n was drawn in the latest frame.
  int SeenPlayers() const { return seen_; }
  int SeenBodies() const { return bodiesSeen_; }

  void Update() override;

 private:
  skarvel::sim::Rect view_;
  float scale_ = 1.0f;
  std::vector<engine::Handle<engine::GameObject>> figures_;  // player n at n - 1
  std::vector<engine::Handle<engine::GameObject>> bodies_;
  engine::Handle<engine::Image> rec_;
  int seen_ = 0;
  int bodiesSeen_ = 0;
};

}  // namespace hud
