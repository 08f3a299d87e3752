#include "ui/SabotageView.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Resources.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/light/Light2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "hud/Pointer.h"
#include "hud/UI.h"
#include "sabotage/SabotageButton.h"
#include "sim/Station.h"
#include "ui/UiFactory.h"

namespace ui {

namespace {

using engine::Color;
using engine::GameObject;
using engine::TextAnchor;
using engine::Vector2;

constexpr Color kPanel{0.06f, 0.08f, 0.16f, 0.94f};
constexpr Color kRoomFill{0.2f, 0.24f, 0.34f, 1};
constexpr Color kHallFill{0.16f, 0.18f, 0.26f, 1};
constexpr Color kStationWide{0.72f, 0.16f, 0.14f, 1};
constexpr Color kDoorButton{0.45f, 0.3f, 0.12f, 1};
constexpr Color kCover{0.02f, 0.02f, 0.05f, 0.6f};
constexpr Vector2 kStationWideSize{96, 30};
constexpr Vector2 kDoorButtonSize{78, 26};
// The map fills the upper middle of the screen between the task panel (left, up to x = 416),
// the settings, map and chat buttons (upper right, from x = 1062) and, below it, the notice
// line and the action buttons, so that none of them is hidden under it at 1280x720.
constexpr Vector2 kMapSize{500, 394};
constexpr Vector2 kMapAt{708 - 640, -16 - 394 / 2};  // from the screen's top middle
constexpr Vector2 kPlanSize{500, 350};

// The map's buttons: record name, room it sits in, caption, and whether it is a door jam.
struct MapButton {
  const char* name;
  const char* room;
  const char* caption;
  bool door;
};
constexpr MapButton kMapButtons[] = {
    {"Electrical", "Electrical", "LIGHTS", false},
    {"Energy", "Reactor", "REACTOR", false},
    {"Control", "ControlRoom", "CONTROL", false},
    {"Door-Jack-Security", "Security", "DOORS", true},
    {"Door-Jack-Armory", "Armory", "DOORS", true},
    {"Door-Jack-electrical", "Electrical", "DOORS", true},
    {"Door-Jack-Lobby", "Lobby", "DOORS", true},
    {"Door-Jack-Coolant", "Coolant", "DOORS", true},
};

Vector2 Centre(const skarvel::sim::Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

sabotage::SabotageButton* MapButtonAt(GameObject* plan, const MapButton& spec, Vector2 at) {
  const Vector2 size = spec.door ? kDoorButtonSize : kStationWideSize;
  engine::Button* b =
      UiFactory::Button(spec.name, plan, {0.5f, 0.5f}, at, size, spec.caption,
                        spec.door ? kDoorButton : kStationWide, spec.door ? 14 : 15);
  // The cooldown cover lies under the caption, so a button that waits still reads clearly.
  auto* cover = UiFactory::Rect("Cover", b->gameObject(), {0.5f, 0.5f}, {0, 0}, size);
  cover->transform()->SetAsFirstSibling();
  auto* image = UiFactory::AddImage(cover, kCover);
  image->raycastTarget = false;
  image->type = engine::Image::Type::Filled;
  image->fillMethod = engine::Image::FillMethod::Radial360;
  cover->SetActive(false);
  auto* button = b->gameObject()->AddComponent<sabotage::SabotageButton>();
  button->button = b;
  button->InactiveSprite = image;
  return button;
}

void Map(const skarvel::sim::Station& station, GameObject* hud, sabotage::SabotageScene& out) {
  auto* map = UiFactory::Rect("SabotageMap", hud, {0.5f, 1}, kMapAt, kMapSize);
  UiFactory::AddImage(map, kPanel);
  UiFactory::Label("Title", UiFactory::Rect("Header", map, {0.5f, 1}, {0, -22}, {300, 36}),
                   "SABOTAGE", 26, TextAnchor::MiddleCenter, {1, 0.45f, 0.4f, 1});
  auto* plan = UiFactory::Rect("Plan", map, {0.5f, 0}, {0, kPlanSize.y / 2}, kPlanSize);
  const auto& b = station.Bounds();
  const float scale =
      std::min((kPlanSize.x - 10) / (b.x1 - b.x0), (kPlanSize.y - 10) / (b.y1 - b.y0));
  const Vector2 mid = Centre(b);
  auto place = [&](Vector2 p) { return Vector2{(p.x - mid.x) * scale, (p.y - mid.y) * scale}; };
  // The floor plan under its own parent, so that the buttons alone bear the records' names.
  auto* floor = UiFactory::Rect("Rooms", plan, {0.5f, 0.5f}, {0, 0}, kPlanSize);
  auto area = [&](const std::string& name, const skarvel::sim::Rect& r, Color c) {
    auto* go = UiFactory::Rect(name, floor, {0.5f, 0.5f}, place(Centre(r)),
                               {(r.x1 - r.x0) * scale, (r.y1 - r.y0) * scale});
    UiFactory::AddImage(go, c, "Sprites/Shapes/Rect")->raycastTarget = false;
    return go;
  };
  for (const auto& hall : station.Corridors()) area(hall.name, hall.rect, kHallFill);
  for (const auto& room : station.Rooms()) {
    auto* go = area(room.name, room.rect, kRoomFill);
    auto* label = UiFactory::Rect("Name", go, {0.5f, 1}, {0, -10},
                                  {(room.rect.x1 - room.rect.x0) * scale, 18});
    UiFactory::AddText(label, room.name, 13, TextAnchor::MiddleCenter, {0.78f, 0.83f, 0.95f, 1});
  }
  for (const MapButton& spec : kMapButtons) {
    const skarvel::sim::Room* room = nullptr;
    for (const auto& r : station.Rooms()) {
      if (r.name == spec.room) room = &r;
    }
    if (room == nullptr) continue;
    Vector2 at = place(Centre(room->rect));
    // A room with both kinds carries the station-wide button above its door button.
    const bool both = spec.door ? std::string_view(spec.room) == "Electrical" : false;
    at.y += spec.door ? (both ? -27.0f : -6.0f) : 8.0f;
    out.buttons.push_back(MapButtonAt(plan, spec, at));
  }
  engine::Button* close =
      UiFactory::Button("Close", map, {0, 1}, {24, -24}, {36, 36}, "X", {0.5f, 0.18f, 0.2f, 1}, 20);
  close->onClick.Add([] {
    if (sabotage::SabotageManager* m = sabotage::SabotageManager::Instance()) m->HideSabotageMap();
  });
  out.map = map;
}

void Alarm(sabotage::SabotageScene& out) {
  // Over the world, under the HUD (the match canvas draws at 10).
  auto* canvas = UiFactory::Canvas("SabotageOverlay", 5);
  auto* red = UiFactory::Stretch("RedEffect", canvas);
  out.redEffect = UiFactory::AddImage(red, {1, 0, 0, 0.25f}, "Sprites/Shapes/Rect");
  out.redEffect->raycastTarget = false;
  // Right of the task panel, which takes the upper left of the HUD.
  auto* message = UiFactory::Rect("GameEnds", canvas, {0.5f, 1}, {150, -150}, {720, 44});
  out.gameEnds = UiFactory::AddText(message, "", 27, TextAnchor::MiddleCenter, {1, 0.35f, 0.3f, 1});
  auto* number = UiFactory::Rect("GameEndsTime", canvas, {0.5f, 1}, {150, -200}, {200, 56});
  out.gameEndsTime =
      UiFactory::AddText(number, "", 48, TextAnchor::MiddleCenter, {1, 0.9f, 0.3f, 1});
}

// Arrows towards the fix stations (the reactor names two), kept clear of the task panel.
void Pointers(GameObject* hud, sabotage::SabotageScene& out) {
  GameObject* panel = hud->Find("TasksPanel");
  for (int i = 0; i < 2; ++i) {
    auto* arrow =
        UiFactory::Rect("FixPointer" + std::to_string(i), hud, {0.5f, 0.5f}, {0, 0}, {40, 40});
    // The pointer's turn takes an arrow that points down when unturned.
    auto* head = UiFactory::Rect("Head", arrow, {0.5f, 0.5f}, {0, 0}, {40, 40});
    head->transform()->SetLocalRotation(180);
    UiFactory::AddImage(head, {1, 0.25f, 0.2f, 1}, "Sprites/Shapes/Triangle")->raycastTarget =
        false;
    auto* pointer = arrow->AddComponent<hud::Pointer>();
    if (panel != nullptr) pointer->keepClearOf = panel->GetComponent<engine::RectTransform>();
    out.pointers.push_back(pointer);
  }
}

// Every station gets an outline material of its own: the task manager marks one station at a
// time (its room, its reach, a fix) and greys them all for the identity sabotage.
void OwnMaterials(GameObject* stations) {
  if (stations == nullptr) return;
  engine::Transform* t = stations->transform();
  for (std::size_t i = 0; i < t->childCount(); ++i) {
    auto* sprite = t->GetChild(i)->gameObject()->GetComponent<engine::SpriteRenderer>();
    if (sprite != nullptr && !sprite->material) {
      sprite->material = std::make_shared<engine::Material>("Outline");
    }
  }
}

// Every sprite below `root` without a material of its own takes `material`.
void Tint(GameObject* root, const std::shared_ptr<engine::Material>& material) {
  if (root == nullptr) return;
  if (auto* sprite = root->GetComponent<engine::SpriteRenderer>()) {
    if (!sprite->material) sprite->material = material;
  }
  engine::Transform* t = root->transform();
  for (std::size_t i = 0; i < t->childCount(); ++i) Tint(t->GetChild(i)->gameObject(), material);
}

}  // namespace

sabotage::SabotageScene SabotageView::Build(const skarvel::sim::Station& station,
                                            const Parts& parts) {
  sabotage::SabotageScene out;
  out.fogOfWar = std::make_shared<engine::Material>("FogOfWar");
  out.sprites = std::make_shared<engine::Material>("Sprites");
  out.taskMaterial = std::make_shared<engine::Material>("TaskMaterial");
  if (parts.stationRoot != nullptr) {
    OwnMaterials(parts.stationRoot->Find("Tasks"));
    Tint(parts.stationRoot->Find("Rooms"), out.fogOfWar);
    Tint(parts.stationRoot->Find("Corridors"), out.fogOfWar);
    Tint(parts.stationRoot, out.sprites);
  }
  Tint(parts.world, out.sprites);
  if (parts.doors != nullptr) {
    engine::Transform* sets = parts.doors->transform();
    for (std::size_t i = 0; i < sets->childCount(); ++i) {
      GameObject* set = sets->GetChild(i)->gameObject();
      out.doorSets[set->name()] = set;
    }
  }
  out.lightCarrier = parts.lightCarrier;
  out.stations = parts.stationRoot != nullptr ? parts.stationRoot->Find("Tasks") : nullptr;
  out.movement = parts.movement;
  out.taskManager = parts.taskManager;
  if (parts.hud != nullptr) {
    Pointers(parts.hud, out);
    Map(station, parts.hud, out);
  }
  Alarm(out);
  // The HUD's sabotage button takes the cooldowns the manager gives it.
  if (parts.hudUi != nullptr) {
    const engine::Handle<hud::UI> ui(parts.hudUi);
    out.disableHudButton = [ui] {
      if (ui) ui.Get()->DisableSabotageButton(true);
    };
    out.hudButtonCooldown = [ui](float seconds) {
      if (ui) ui.Get()->DisableSabotageButton(seconds);
    };
  }
  return out;
}

}  // namespace ui
