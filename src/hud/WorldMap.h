#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "match/EventData.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
namespace skarvel::sim {
class Station;
}

namespace hud {

class TaskStations;
class UI;

// The station map over the HUD. Opened with the map button it shows the local player, followed
// every frame, and the local player's unfinished task stations; opened from the admin table it
// shows the players of its mode, their places refreshed every two seconds.
//
// Scene contract: icon k of `_playerImages` belongs to player k + 1 and its first child is the
// coloured figure; child k of `_Tasks` marks task ID k + 1; an icon goes to
// `_Offset` + world × `_Scale` (per axis) in its parent's rectangle, from the centre.
class WorldMap final : public engine::Component {
 public:
  enum class Mode { All = 0, Alive = 1, CurrentPlayerOnly = 2 };
  static constexpr float kRefreshSeconds = 2.0f;

  engine::Handle<engine::GameObject> _WorldMap;
  std::vector<engine::Handle<engine::GameObject>> _playerImages;
  engine::Vector2 _Offset;
  engine::Vector2 _Scale{1, 1};
  engine::Handle<engine::GameObject> _Tasks;
  Mode ViewMode = Mode::CurrentPlayerOnly;
  // The local player's task stations; none shows no markers.
  const TaskStations* taskStations = nullptr;
  // The HUD the close button of the local player's map goes back to.
  engine::Handle<UI> hud;
  // The close button of the admin map: asks the server to release the table.
  std::function<void()> releaseAdmin;

  // The map overlay drawn from the station's rooms and corridors under `parent` (inactive),
  // with icons for players 1..maxPlayers and markers for the station's tasks.
  static WorldMap* Build(engine::GameObject* parent, const skarvel::sim::Station& station,
                         int maxPlayers);

  // Players by mode: every roster number (All), the numbers not dead (Alive), the local
  // player's (CurrentPlayerOnly).
  void SetPlayersBasedOnMode();
  // Bit n set shows player n.
  void SetPlayers(int playerNumbers);
  void OnClosePopup();

  void OnTaskUpdate(const Game::EventData* data);
  void OnPlayerKilled(const Game::EventData* data);

  // Figures whose icons move, in player-number order.
  std::size_t ListedCount() const { return _playersToUpdate.size(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void PlaceIcons();
  void ShowMarkers(bool show);

  struct Listed {
    int number = 0;
    engine::Handle<engine::Transform> figure;
  };
  std::vector<Listed> _playersToUpdate;
  bool updating_ = false;
  float nextRefresh_ = 0.0f;
  bool listeningTasks_ = false;
};

}  // namespace hud
