/*
 * Builds the map overlay from the station's layout, then keeps player icons and task markers in
 * step with the match. Showing the map enables it, after which SetPlayersBasedOnMode turns the
 * mode into a bit set and SetPlayers turns that into the list of figures that Update follows.
 * Icons and markers are found by position, number minus one, so the order in which Build creates
 * them matters. Kill events rebuild the list and task events hide single markers while the map is
 * enabled.
 */
#include "hud/WorldMap.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "hud/HudLinks.h"
#include "hud/UI.h"
#include "hud/ViewKit.h"
#include "match/Constants.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "sim/Station.h"

namespace hud {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using Game::EventNames;

// The station's map is laid out in its own units; the panel shows it at this scale, which
// keeps it clear of the joystick and the action buttons at 1280 × 720.
constexpr float kMapScale = 0.6f;
constexpr Color kRoomColor{0.3f, 0.36f, 0.48f, 1};
constexpr Color kCorridorColor{0.22f, 0.26f, 0.34f, 1};
constexpr Color kMarkerColor{1, 0.85f, 0.25f, 1};

GameObject* Box(const std::string& name, GameObject* parent, const skarvel::sim::Rect& r,
                const skarvel::sim::MapTransform& map, Color color) {
  // The centre goes through the full transform, but the size takes the scale alone, since an
  // offset must not stretch a box.
  const skarvel::sim::Vec2 c = map.ToMap(r.Center());
  auto* go = kit::Rect(name, parent, {0.5f, 0.5f}, {c.x, c.y},
                       {(r.x1 - r.x0) * map.scale.x, (r.y1 - r.y0) * map.scale.y});
  kit::AddImage(go, color, "Sprites/Shapes/Rect")->raycastTarget = false;
  return go;
}

// Numbers from 31 up are refused, which keeps the shift within an int and off its sign bit.
bool IsSet(int bits, int number) { return number >= 0 && number < 31 && ((bits >> number) & 1); }

}  // namespace

WorldMap* WorldMap::Build(GameObject* parent, const skarvel::sim::Station& station,
                          int maxPlayers) {
  const skarvel::sim::MapTransform& transform = station.Map();
  auto* root = kit::Stretch("WorldMap", parent);
  auto* shade = kit::Stretch("Shade", root);
  kit::AddImage(shade, {0, 0, 0.02f, 0.72f}, "Sprites/Shapes/Rect")->raycastTarget = false;

  const Vector2 shown{transform.size.x * kMapScale, transform.size.y * kMapScale};
  auto* frame = kit::Rect("Frame", root, {0.5f, 0.5f}, {0, -6}, {shown.x + 28, shown.y + 76});
  kit::AddImage(frame, {0.06f, 0.08f, 0.16f, 0.94f});
  auto* title = kit::Rect("Title", frame, {0.5f, 1}, {0, -26}, {400, 40});
  kit::AddText(title, "STATION MAP", 28, engine::TextAnchor::MiddleCenter,
               {0.85f, 0.88f, 0.98f, 1});
  auto* close = kit::Button("CloseButton", frame, {1, 1}, {-58, -26}, {96, 40}, "CLOSE",
                            {0.55f, 0.2f, 0.2f, 1}, 20);

  // The map keeps its own units inside and is shrunk as a whole, so rooms, markers and icons share
  // one coordinate system. For a map 1000 units high, 600 are shown: its centre lies 314 above the
  // frame's bottom, leaving 14 below and 62 above for the title row.
  auto* mapObject = kit::Rect("Map", frame, {0.5f, 0}, {0, 14 + shown.y / 2},
                              {transform.size.x, transform.size.y});
  mapObject->GetTransform()->SetLocalScale({kMapScale, kMapScale, 1});
  auto* corridors = kit::Stretch("Corridors", mapObject);
  for (const auto& hall : station.Corridors()) {
    Box(hall.name, corridors, hall.rect, transform, kCorridorColor);
  }
  auto* rooms = kit::Stretch("Rooms", mapObject);
  for (const auto& room : station.Rooms()) {
    auto* go = Box(room.name, rooms, room.rect, transform, kRoomColor);
    kit::AddText(kit::Stretch("Name", go), kit::Spaced(room.name), 30,
                 engine::TextAnchor::UpperCenter, {0.75f, 0.8f, 0.9f, 1});
  }

  auto* tasks = kit::Stretch("Tasks", mapObject);
  int highest = 0;
  for (const auto& t : station.TaskStations()) highest = std::max(highest, t.id);
  // Each ID up to the highest gets a child, gaps included, because markers are looked up by
  // position. With IDs 1, 2 and 4 there are four children, and the third has no image.
  for (int id = 1; id <= highest; ++id) {
    const skarvel::sim::TaskStation* t = station.FindTaskStation(id);
    const skarvel::sim::Vec2 at = t != nullptr ? transform.ToMap(t->pos) : skarvel::sim::Vec2{};
    auto* marker =
        kit::Rect("Task" + std::to_string(id), tasks, {0.5f, 0.5f}, {at.x, at.y}, {38, 38});
    if (t != nullptr) {
      kit::AddImage(marker, kMarkerColor, "Sprites/Shapes/Diamond")->raycastTarget = false;
    }
    marker->SetActive(false);
  }

  auto* icons = kit::Stretch("Players", mapObject);
  auto* map = root->AddComponent<WorldMap>();
  for (int n = 1; n <= maxPlayers; ++n) {
    auto* icon = kit::Rect("Player" + std::to_string(n), icons, {0.5f, 0.5f}, {}, {54, 62});
    auto* figure = kit::Rect("Figure", icon, {0.5f, 0.5f}, {}, {42, 54});
    kit::AddImage(figure, Game::Constants::CharacterColor(n - 1), "Sprites/Shapes/Figure")
        ->raycastTarget = false;
    icon->SetActive(false);
    // Pushed in number order, so player n's icon is at index n - 1.
    map->_playerImages.push_back(icon);
  }
  map->_WorldMap = mapObject;
  map->_Tasks = tasks;
  map->_Offset = {transform.offset.x, transform.offset.y};
  map->_Scale = {transform.scale.x, transform.scale.y};
  // The click handler holds a handle, not the raw pointer, so a click does nothing once the map is
  // gone.
  engine::Handle<WorldMap> self = map;
  close->onClick.Add([self] {
    if (WorldMap* m = self.Get()) m->OnClosePopup();
  });
  root->SetActive(false);
  return map;
}

void WorldMap::Awake() { _playersToUpdate.clear(); }

// Clears the markers left from the last showing. The caller must activate the map before it sets
// the players, as the HUD does, or the markers just shown would be hidden again here.
void WorldMap::OnEnable() {
  if (auto* bus = Game::EventManager::i()) {
    bus->Listen(EventNames::PlayerKilled, this, &WorldMap::OnPlayerKilled);
  }
  ShowMarkers(false);
}

void WorldMap::OnDisable() {
  if (auto* bus = Game::EventManager::i()) {
    bus->RemoveListener(EventNames::PlayerKilled, this, &WorldMap::OnPlayerKilled);
    bus->RemoveListener(EventNames::TaskUpdated, this, &WorldMap::OnTaskUpdate);
  }
  // Reset along with the removed listener; otherwise the next showing would believe it is still
  // subscribed and miss finished tasks.
  listeningTasks_ = false;
  updating_ = false;
}

void WorldMap::OnDestroy() {
  if (auto* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
}

void WorldMap::SetPlayersBasedOnMode() {
  Game::GameplayManager* match = Game::GameplayManager::i();
  if (match == nullptr) return;
  int bits = 0;
  if (ViewMode == Mode::CurrentPlayerOnly) {
    // A player number of 0 sets bit 0, which SetPlayers does not read, so the map then shows
    // nobody.
    bits = 1 << std::clamp(match->GetMyPlayerNumber(), 0, 30);
  } else {
    for (const Game::GamePlayer& p : match->GetPlayers()) {
      // Living players 1 and 3 give 2 + 8 = 10.
      if (ViewMode == Mode::All || !p.Dead) bits |= 1 << std::min<int>(p.Number, 30);
    }
  }
  SetPlayers(bits);
}

// Starts from an empty list with the icons hidden, so it can run again while the map is open. The
// value 10 lists players 1 and 3, using icons 0 and 2.
void WorldMap::SetPlayers(int playerNumbers) {
  _playersToUpdate.clear();
  for (auto& icon : _playerImages) {
    if (GameObject* go = icon.Get()) go->SetActive(false);
  }
  Game::World* world = Game::World::i();
  Game::GameplayManager* match = Game::GameplayManager::i();
  const int count = static_cast<int>(_playerImages.size());
  for (int number = 1; number <= count; ++number) {
    if (!IsSet(playerNumbers, number)) continue;
    Game::PlayerController* figure =
        world != nullptr ? world->GetPlayerController(number) : nullptr;
    GameObject* icon = _playerImages[static_cast<std::size_t>(number - 1)].Get();
    // A player without a figure in the world is left out, so the list can be shorter than the bit
    // set.
    if (figure == nullptr || icon == nullptr) continue;
    _playersToUpdate.push_back({number, figure->transform()});
    icon->SetActive(true);
    // Each icon in its player's colour (a customised colour included).
    const Game::GamePlayer* entry = match != nullptr ? match->GetPlayer(number) : nullptr;
    if (entry != nullptr && icon->GetTransform()->childCount() > 0) {
      if (auto* image =
              icon->GetTransform()->GetChild(0)->gameObject()->GetComponent<engine::Image>()) {
        image->color = Game::Constants::CharacterColor(entry->ColorIndex);
      }
    }
  }
  if (_playersToUpdate.size() == 1) {
    // The flag prevents a second subscription when the list is rebuilt during one showing, as
    // after a kill.
    if (!listeningTasks_) {
      if (auto* bus = Game::EventManager::i()) {
        bus->Listen(EventNames::TaskUpdated, this, &WorldMap::OnTaskUpdate);
        listeningTasks_ = true;
      }
    }
    ShowMarkers(true);
  }
  // Placed at once, or the icons would stand at their old places until the next refresh.
  PlaceIcons();
  updating_ = true;
  nextRefresh_ = kRefreshSeconds;
}

// Hiding covers every marker, but showing only adds the listed tasks and hides none of the others.
void WorldMap::ShowMarkers(bool show) {
  GameObject* tasks = _Tasks.Get();
  if (tasks == nullptr) return;
  engine::Transform* t = tasks->GetTransform();
  if (!show) {
    for (std::size_t k = 0; k < t->childCount(); ++k)
      t->GetChild(k)->gameObject()->SetActive(false);
    return;
  }
  if (taskStations == nullptr) return;
  for (std::int8_t id : taskStations->GetMapTasksList()) {
    // IDs without a marker, zero and negative ones included, are skipped before the index is
    // formed.
    if (id >= 1 && static_cast<std::size_t>(id) <= t->childCount()) {
      t->GetChild(static_cast<std::size_t>(id - 1))->gameObject()->SetActive(true);
    }
  }
}

void WorldMap::PlaceIcons() {
  for (const Listed& l : _playersToUpdate) {
    engine::Transform* figure = l.figure.Get();
    // The index holds because SetPlayers lists only numbers from 1 to the icon count.
    GameObject* icon = _playerImages[static_cast<std::size_t>(l.number - 1)].Get();
    if (figure == nullptr || icon == nullptr) continue;
    const engine::Vector3 p = figure->position();
    if (auto* rect = icon->GetComponent<engine::RectTransform>()) {
      // With offset (10, 0) and scale (20, 20), a figure at (3, -2) puts its icon at (70, -40).
      rect->anchoredPosition = {_Offset.x + p.x * _Scale.x, _Offset.y + p.y * _Scale.y};
    }
  }
}

void WorldMap::Update() {
  if (!updating_) return;
  // A single listed figure is followed every frame; longer or empty lists wait for the countdown.
  if (_playersToUpdate.size() == 1) {
    PlaceIcons();
    return;
  }
  nextRefresh_ -= engine::Time::deltaTime();
  if (nextRefresh_ <= 0) {
    PlaceIcons();
    // The wait restarts in full, so time overshot by a long frame is not carried over.
    nextRefresh_ = kRefreshSeconds;
  }
}

void WorldMap::OnTaskUpdate(const Game::EventData* data) {
  // An event carrying another data type casts to null and is ignored.
  const auto* task = dynamic_cast<const Game::EventDataInt*>(data);
  GameObject* tasks = _Tasks.Get();
  if (task == nullptr || tasks == nullptr) return;
  // The event's value is the task ID: task 3 hides child 2.
  const int k = task->value - 1;
  if (k >= 0 && static_cast<std::size_t>(k) < tasks->GetTransform()->childCount()) {
    tasks->GetTransform()->GetChild(static_cast<std::size_t>(k))->gameObject()->SetActive(false);
  }
}

// Reads the roster again, so a map of the living drops whoever is marked dead by then.
void WorldMap::OnPlayerKilled(const Game::EventData*) { SetPlayersBasedOnMode(); }

void WorldMap::OnClosePopup() {
  // Decided by the mode, not by how many icons show: an admin map down to one living player
  // must still give the table back, or the figure would stay stopped by it.
  if (ViewMode == Mode::CurrentPlayerOnly) {
    if (UI* h = hud.Get()) h->ToggleWorldMap(false, Mode::CurrentPlayerOnly);
    return;
  }
  // This map is not hidden here; closing it is left to the hook, and without a hook the button
  // does nothing.
  if (releaseAdmin) releaseAdmin();
}

}  // namespace hud
