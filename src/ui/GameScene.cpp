#include "ui/GameScene.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/Resources.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/light/Light2D.h"
#include "engine/light/ShadowCaster2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "hud/ActionButton.h"
#include "hud/HudFeature.h"
#include "hud/HudLinks.h"
#include "hud/PlayerSensor.h"
#include "hud/SecurityViews.h"
#include "hud/UI.h"
#include "hud/WardrobeSensor.h"
#include "hud/WorldMap.h"
#include "hud/ZOrderSorter.h"
#include "match/Constants.h"
#include "match/GameplayManager.h"
#include "match/MatchFeature.h"
#include "match/PlayerController.h"
#include "match/VentSystem.h"
#include "match/World.h"
#include "meetings/ChatFeature.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/EmergencyMeetingUI.h"
#include "meetings/HostSettingsPanel.h"
#include "meetings/MeetingFeature.h"
#include "meetings/MeetingView.h"
#include "net/PacketHelper.h"
#include "popups/PopupManager.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "sound/FigureAudio.h"
#include "tasks/TaskManager.h"
#include "ui/AvatarView.h"
#include "ui/BannerView.h"
#include "ui/CameraFollow.h"
#include "ui/ConnectionWatch.h"
#include "ui/LanHostBadge.h"
#include "ui/LanRooms.h"
#include "ui/MatchServices.h"
#include "ui/NameTags.h"
#include "ui/PopupViews.h"
#include "ui/SabotageView.h"
#include "ui/StartEndView.h"
#include "ui/UiFactory.h"
#include "ui/VentPointer.h"

namespace ui {

namespace {

using engine::Color;
using engine::GameObject;
using engine::TextAnchor;
using engine::Vector2;
using skarvel::sim::Rect;
using skarvel::sim::Vec2;

constexpr float kWallThickness = 0.25f;
constexpr float kPointerDistance = 1.3f;
constexpr float kVisionReach = 10.0f;
constexpr float kPixelsPerUnit = 42.0f;

// Draw order of the world, back to front.
constexpr int kFloorOrder = -100;
constexpr int kPropOrder = -50;
constexpr int kWallOrder = 0;
constexpr int kFigureOrder = 10;

GameObject* Child(const std::string& name, GameObject* parent, Vec2 at = {}) {
  auto* go = GameObject::Create(name, parent ? parent->GetTransform() : nullptr);
  go->GetTransform()->SetPosition({at.x, at.y, 0});
  return go;
}

engine::SpriteRenderer* Paint(GameObject* go, const char* sprite, Color color, Vector2 size,
                              int order) {
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  sr->sprite = engine::Resources::LoadSprite(sprite);
  sr->color = color;
  sr->size = size;
  sr->sortingOrder = order;
  return sr;
}

Vector2 SizeOf(const Rect& r) { return {r.x1 - r.x0, r.y1 - r.y0}; }

void Solid(GameObject* go, Vector2 size, bool casts) {
  go->AddComponent<engine::BoxCollider2D>()->SetSize(size);
  if (casts) go->AddComponent<engine::ShadowCaster2D>()->size = size;
}

void Trigger(GameObject* go, float radius) {
  auto* c = go->AddComponent<engine::CircleCollider2D>();
  c->SetRadius(radius);
  c->SetTrigger(true);
}

void Floor(GameObject* root, const skarvel::sim::Station& station) {
  auto* rooms = Child("Rooms", root);
  int i = 0;
  for (const auto& room : station.Rooms()) {
    auto* go = Child(room.name, rooms, room.rect.Center());
    const float shade = 0.02f * static_cast<float>(i++ % 3);
    Paint(go, "Sprites/Shapes/Rect", {0.28f + shade, 0.31f + shade, 0.38f + shade, 1},
          SizeOf(room.rect), kFloorOrder);
    // A lighter inset makes the room read as a tiled floor against its rim.
    auto* inset = Child("Tiles", go, room.rect.Center());
    Paint(inset, "Sprites/Shapes/RoundedRect", {0.34f + shade, 0.37f + shade, 0.45f + shade, 1},
          {SizeOf(room.rect).x - 1.2f, SizeOf(room.rect).y - 1.2f}, kFloorOrder + 1);
  }
  auto* corridors = Child("Corridors", root);
  for (const auto& hall : station.Corridors()) {
    Paint(Child(hall.name, corridors, hall.rect.Center()), "Sprites/Shapes/Rect",
          {0.22f, 0.24f, 0.3f, 1}, SizeOf(hall.rect), kFloorOrder);
  }
}

// Wall groups for the world: child 0 of each group is what a ghost keeps (the station's outer
// bounds for the walls, nothing for the obstacles).
GameObject* Walls(GameObject* root, const skarvel::sim::Station& station) {
  auto* colliders = Child("Colliders", root);
  auto* walls = Child("Walls", colliders);
  auto* bounds = Child("GhostBounds", walls);
  const Rect b = station.Bounds().Inflated(1.0f);
  const Rect sides[] = {{b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y0},
                        {b.x0 - 1, b.y1, b.x1 + 1, b.y1 + 1},
                        {b.x0 - 1, b.y0, b.x0, b.y1},
                        {b.x1, b.y0, b.x1 + 1, b.y1}};
  int side = 0;
  for (const Rect& r : sides) {
    Solid(Child("Side" + std::to_string(side++), bounds, r.Center()), SizeOf(r), false);
  }
  int i = 0;
  for (const auto& seg : station.Walls()) {
    const Vec2 d = seg.b - seg.a;
    const float length = skarvel::sim::Length(d);
    if (length <= 0) continue;
    // Pushed half a thickness off the floor (the floor is on the segment's left).
    const Vec2 out{d.y / length * kWallThickness * 0.5f, -d.x / length * kWallThickness * 0.5f};
    const Vec2 mid = (seg.a + seg.b) * 0.5f + out;
    auto* go = Child("Wall" + std::to_string(i++), walls, mid);
    go->GetTransform()->SetLocalRotation(std::atan2(d.y, d.x) * 57.29578f);
    const Vector2 size{length + kWallThickness, kWallThickness};
    Paint(go, "Sprites/Shapes/Rect", {0.62f, 0.68f, 0.8f, 1}, size, kWallOrder);
    Solid(go, size, true);
  }
  auto* obstacles = Child("Obstacles", colliders);
  Child("Ghost", obstacles);
  for (const auto& o : station.Obstacles()) {
    auto* go = Child(o.name, obstacles, o.rect.Center());
    Paint(go, "Sprites/Shapes/RoundedRect", {0.45f, 0.5f, 0.6f, 1}, SizeOf(o.rect), kWallOrder);
    Solid(go, SizeOf(o.rect), true);
  }
  return colliders;
}

void Doors(GameObject* root, const skarvel::sim::Station& station) {
  // A door set per jammable room, inactive until a door jam shuts it. Each door blocks walking;
  // its child 0 (the leaf) casts the shadow, its child 1 (the gap) covers the leaf while the
  // door stands open and is scaled away as it shuts.
  auto* doors = Child("Doors", root);
  for (const auto& set : station.Doors()) {
    auto* room = Child(set.room, doors);
    int i = 0;
    for (const Rect& box : set.boxes) {
      auto* go = Child("Door" + std::to_string(i++), room, box.Center());
      go->AddComponent<engine::BoxCollider2D>()->SetSize(SizeOf(box));
      auto* leaf = Child("Leaf", go, box.Center());
      Paint(leaf, "Sprites/Shapes/Rect", {0.85f, 0.3f, 0.2f, 1}, SizeOf(box), kWallOrder);
      auto* caster = leaf->AddComponent<engine::ShadowCaster2D>();
      caster->size = SizeOf(box);
      caster->selfShadows = false;  // the shut leaf shows lit on the side it is seen from
      Paint(Child("Gap", go, box.Center()), "Sprites/Shapes/Rect", {0.3f, 0.33f, 0.4f, 1},
            SizeOf(box), kWallOrder + 1);
    }
    room->SetActive(false);
  }
  auto* blockers = Child("LobbyBlockers", root);
  int i = 0;
  for (const Rect& box : station.LobbyBlockers()) {
    auto* go = Child("Blocker" + std::to_string(i++), blockers, box.Center());
    Paint(go, "Sprites/Shapes/Rect", {0.95f, 0.75f, 0.2f, 0.55f}, SizeOf(box), kWallOrder);
    Solid(go, SizeOf(box), false);
  }
  auto* triggers = Child("RoomTriggers", root);
  for (const auto& t : station.RoomTriggers()) {
    auto* go = Child(t.name, triggers, t.rect.Center());
    auto* c = go->AddComponent<engine::BoxCollider2D>();
    c->SetSize(SizeOf(t.rect));
    c->SetTrigger(true);
  }
}

Game::VentSystem* Vents(GameObject* root, const skarvel::sim::Station& station) {
  auto* vents = Child("Vents", root);
  auto* system = vents->AddComponent<Game::VentSystem>();
  system->SetVents(vents);
  std::map<int, std::vector<int>> connections;
  for (const auto& vent : station.Vents()) {
    auto* go = Child("Vent" + std::to_string(vent.number), vents, vent.pos);
    Paint(go, "Sprites/Shapes/RoundedRect", {0.16f, 0.18f, 0.2f, 1}, {0.9f, 0.6f}, kPropOrder);
    Paint(Child("Grille", go, vent.pos), "Sprites/Shapes/Rect", {0.4f, 0.43f, 0.47f, 1},
          {0.7f, 0.12f}, kPropOrder + 1);
    Trigger(go, station.VentReach());
    auto* pointers = Child("Pointers", go, vent.pos);
    connections[vent.number] = station.VentDestinations(vent.number);
    for (int to : station.VentDestinations(vent.number)) {
      const auto* dest = station.FindVent(to);
      if (dest == nullptr) continue;
      const Vec2 d = dest->pos - vent.pos;
      const float len = skarvel::sim::Length(d);
      if (len <= 0) continue;
      const Vec2 at = vent.pos + d * (kPointerDistance / len);
      auto* arrow = Child("Pointer" + std::to_string(to), pointers, at);
      arrow->GetTransform()->SetLocalRotation(std::atan2(d.y, d.x) * 57.29578f - 90.0f);
      Paint(arrow, "Sprites/Shapes/Triangle", {1, 0.9f, 0.3f, 1}, {0.5f, 0.5f}, kFigureOrder + 5);
      auto* pointer = arrow->AddComponent<VentPointer>();
      pointer->From = vent.number;
      pointer->To = to;
    }
    pointers->SetActive(false);  // shown while the local player is inside this vent
  }
  system->SetVentConnections(connections);
  return system;
}

std::shared_ptr<const engine::AnimatorController> BlinkController() {
  static const std::shared_ptr<const engine::AnimatorController> controller = [] {
    auto c = std::make_shared<engine::AnimatorController>();
    engine::AnimatorState blink;
    blink.name = "Blink";
    blink.length = 1.0f;
    blink.loop = true;
    blink.motion = engine::Motion::Blink;
    blink.amount = 1;
    c->states = {blink};
    return c;
  }();
  return controller;
}

std::vector<GameObject*> Stations(GameObject* root, const skarvel::sim::Station& station) {
  std::vector<GameObject*> blinks;
  auto* tasks = Child("Tasks", root);
  for (const auto& task : station.TaskStations()) {
    auto* go = Child(task.ObjectName(), tasks, task.pos);
    const Color c = task.fixes.empty() ? Color{0.95f, 0.85f, 0.3f, 1} : Color{1, 0.35f, 0.3f, 1};
    Paint(go, "Sprites/Shapes/Diamond", c, {0.7f, 0.7f}, kPropOrder);
    Trigger(go, station.TaskReach());
  }
  auto* objects = Child("Usables", root);
  for (const auto& object : station.Objects()) {
    auto* go = Child(object.name, objects, object.pos);
    const bool button = object.name == "EmergencyButton";
    Paint(go, button ? "Sprites/Shapes/Circle" : "Sprites/Shapes/RoundedRect",
          button ? Color{0.9f, 0.15f, 0.15f, 1} : Color{0.3f, 0.75f, 0.85f, 1},
          button ? Vector2{1.0f, 1.0f} : Vector2{1.2f, 0.8f}, kPropOrder);
    Trigger(go, object.reach);
  }
  auto* cameras = Child("Cameras", root);
  for (const auto& cam : station.Cameras()) {
    auto* go = Child("Camera" + std::to_string(cam.number), cameras, cam.pos);
    Paint(go, "Sprites/Shapes/Circle", {0.5f, 0.55f, 0.6f, 1}, {0.45f, 0.45f}, kPropOrder);
    auto* lamp = Child("BlinkLight", go, cam.pos);
    auto* light = lamp->AddComponent<engine::Light2D>();
    light->isVision = false;
    light->size = 0.8f;
    light->color = {1, 0.1f, 0.1f, 0.6f};
    // The lamp itself: the animator's blink acts on sprites, not on the light's glow.
    Paint(lamp, "Sprites/Shapes/Circle", {1, 0.15f, 0.1f, 1}, {0.22f, 0.22f}, kPropOrder + 2);
    lamp->AddComponent<engine::Animator>()->SetController(BlinkController());
    lamp->SetActive(false);  // on while someone watches the cameras
    blinks.push_back(lamp);
  }
  return blinks;
}

// What a dead body is made from: the victim's figure lying on its side (first child, tinted by
// the world with the victim's colour) with a bone sticking out, and the trigger the local
// player's sensor touches to report it. The world lays copies at half scale, so the sizes here
// are twice what shows.
GameObject* DeadBodyTemplate(GameObject* parent) {
  auto* body = Child("DeadBodyTemplate", parent);
  auto* figure = Child("Body", body);
  figure->GetTransform()->SetLocalRotation(90.0f);
  Paint(figure, "Sprites/Shapes/Figure", {1, 1, 1, 1}, {1.6f, 2.1f}, kFigureOrder - 1);
  auto* bone = Child("Bone", body);
  bone->GetTransform()->SetLocalPosition({1.1f, 0.1f, 0});
  Paint(bone, "Sprites/Shapes/RoundedRect", {0.95f, 0.93f, 0.88f, 1}, {0.6f, 0.22f},
        kFigureOrder - 1);
  Trigger(body, skarvel::sim::Station::kBodyReach);
  body->SetActive(false);
  return body;
}

// The world object: child 0 holds the dead bodies, children 1..N the figures "Player" + n.
GameObject* Figures(const skarvel::sim::Station& station, int maxPlayers, GameObject* tags) {
  auto* world = Child("World", nullptr);
  Child("Bodies", world);
  for (int n = 1; n <= maxPlayers; ++n) {
    const auto& spawns = station.Spawns();
    const Vec2 at =
        spawns.empty() ? Vec2{} : spawns[static_cast<std::size_t>(n - 1) % spawns.size()];
    auto* figure = Child("Player" + std::to_string(n), world, at);
    Paint(figure, "Sprites/Shapes/Figure", Game::Constants::CharacterColor(n - 1), {0.8f, 1.05f},
          kFigureOrder);
    // What the local player's sensor touches: a kinematic body (the figure moves by code) with a
    // trigger the size of the figure.
    figure->AddComponent<engine::Rigidbody2D>()->bodyType = engine::BodyKind::Kinematic;
    Trigger(figure, skarvel::sim::Station::kPlayerRadius);
    figure->AddComponent<Game::PlayerController>();
    figure->AddComponent<sound::FigureAudio>();
    auto* view = figure->AddComponent<AvatarView>();
    figure->AddComponent<hud::ZOrderSorter>()->m_UpdateOnlyOnce = false;  // after the view
    auto* tag = UiFactory::Rect("Tag" + std::to_string(n), tags, {0, 0}, {0, 0}, {220, 30});
    view->nameTag = UiFactory::AddText(tag, "", 20);
    view->nameTag.Get()->supportRichText = false;  // players' own names
    view->nameTag.Get()->wrap = false;
    tag->SetActive(false);
    figure->SetActive(false);  // shown when the roster names this player
  }
  return world;
}

}  // namespace

void GameScene::Build(engine::Scene&, const skarvel::sim::Station& station, int maxPlayers) {
  engine::Resources::RegisterBuiltins();
  auto* root = Child("Station", nullptr);
  Floor(root, station);
  GameObject* colliders = Walls(root, station);
  Doors(root, station);
  Game::VentSystem* vents = Vents(root, station);
  std::vector<GameObject*> blinks = Stations(root, station);
  // The HUD builds its own part of the canvas first: the figures' name tags sit on it.
  auto* canvas = UiFactory::Canvas("Canvas", 10);
  auto hudFeature = std::make_unique<hud::HudFeature>();
  hudFeature->BuildHud(*canvas);
  hud::UI* hudUi = hudFeature->Ui();
  GameObject* worldObject = Figures(station, maxPlayers, hudFeature->NameTags());

  auto* light = Child("CharacterLight", nullptr);
  auto* l = light->AddComponent<engine::Light2D>();
  l->size = kVisionReach;
  l->sprite = engine::Resources::LoadSprite("Sprites/gfx_light");
  // Its twin follows the same reach without drawing (the lights sabotage sizes both).
  auto* rim = light->AddComponent<engine::Light2D>();
  rim->isVision = false;
  rim->size = kVisionReach;
  rim->color = {1, 1, 1, 0};
  rim->sprite = engine::Resources::LoadSprite("Sprites/gfx_light");
  auto* sensor = Child("PlayerSensor", nullptr);
  // The stations are static triggers and the figures kinematic bodies; the physics pairs a body
  // with those only when it is dynamic, so the sensor is one: carried by the local figure, a
  // trigger pushed by nothing. Off until the world puts it on the local figure.
  sensor->AddComponent<engine::Rigidbody2D>();
  Trigger(sensor, station.SensorReach());
  sensor->AddComponent<hud::PlayerSensor>()->Hud = hudUi;
  sensor->SetActive(false);

  auto* overlay = UiFactory::Canvas("Overlay", 50);
  Game::BannerUI* banner = BannerView::Build(overlay);
  Game::GameStartEndUI* startEnd = StartEndView::Build(overlay);

  auto* services = worldObject->AddComponent<MatchServices>(station);
  services->stick = hudFeature->Stick();
  services->hud = hudUi;
  worldObject->AddComponent<CameraFollow>();
  worldObject->AddComponent<NameTags>();  // after the camera has moved for the frame
  worldObject->AddComponent<ConnectionWatch>();
  // The features of the match, in update order, with their input priority.
  auto* features = worldObject->AddComponent<Game::MatchFeatures>();
  // The HUD hears keys last: every view above it takes its own first.
  features->Add("hud", 0, 0, std::move(hudFeature));
  features->Add("security views", 5, 50, std::make_unique<hud::SecurityViews>());
  auto& taskManager =
      features->Add("tasks", 10, 30, std::make_unique<tasks::TaskManager>(&station));
  taskManager.BuildHud(*hudUi->gameObject());
  SabotageView::Parts sabotageParts{hudUi->gameObject(),
                                    root,
                                    worldObject,
                                    light,
                                    root->Find("Doors"),
                                    services->Movement(),
                                    dynamic_cast<tasks::TaskManager*>(&taskManager),
                                    hudUi};
  auto sabotageManager = std::make_unique<sabotage::SabotageManager>(
      SabotageView::Build(station, sabotageParts), skarvel::sim::AssetsDir() / "Configs");
  services->sabotage = sabotageManager.get();
  features->Add("sabotage", 15, 45, std::move(sabotageManager));
  // The HUD's sabotage button opens the map; its sensor asks which stations are fix stations.
  hudUi->sabotageStations = services->sabotage;
  hudUi->openers.sabotageMap = [] {
    if (sabotage::SabotageManager* m = sabotage::SabotageManager::Instance()) m->ShowSabotageMap();
  };
  features->Add("meetings", 20, 40, std::make_unique<meetings::MeetingFeature>());
  features->Add("chat", 30, 20, std::make_unique<meetings::ChatFeature>());
  features->Add("host settings", 35, 0, std::make_unique<meetings::HostSettingsPanel>())
      .BuildHud(*hudUi->gameObject());
  features->Add("popups", 40, 100, std::make_unique<popups::PopupKeys>());
  if (const auto& lanHost = LanRooms::Hosting()) {
    features->Add("lan host", 50, 0, std::make_unique<LanHostBadge>(*lanHost))
        .BuildHud(*hudUi->gameObject());
  }
  // The task manager tells the HUD's sensor and use button which stations are the local
  // player's.
  hudUi->taskStations = dynamic_cast<hud::TaskStations*>(&taskManager);
  // A minigame closed unsolved (or a start the server refused) makes the use button usable
  // again while a station is in reach.
  static_cast<tasks::TaskManager&>(taskManager).enableUseButton =
      [ui = engine::Handle<hud::UI>(hudUi)] {
        if (hud::UI* u = ui.Get()) u->EnableUseButton();
      };
  const meetings::MeetingViews meetingViews = meetings::BuildMeetingViews(banner);
  meetingViews.chat->security = features->Find<hud::SecurityViews>();
  meetingViews.emergency->sendRequest = [](int number) {
    net::PacketHelper::SendEmergencyMeeting(static_cast<std::uint8_t>(number));
  };
  // Meetings are refused while a station-wide sabotage runs.
  meetingViews.emergency->sabotageActive = [] {
    const sabotage::SabotageManager* m = sabotage::SabotageManager::Instance();
    return m != nullptr && m->IsSabotage();
  };
  // The HUD's emergency and chat buttons open the meeting views; the chat button's dot follows
  // the lobby list.
  const engine::Handle<meetings::EmergencyMeetingUI> popup(meetingViews.emergency);
  const engine::Handle<meetings::ChatSystemUI> chat(meetingViews.chat);
  hudUi->openers.emergencyPopup = [popup] {
    if (popup) popup->ShowEmergencyPopup();
  };
  hudUi->openers.lobbyChat = [chat] {
    if (chat) chat->ShowLobbyChat();
  };
  const engine::Handle<hud::UI> hudHandle(hudUi);
  meetingViews.chat->setNotification = [hudHandle](bool on) {
    if (hud::UI* h = hudHandle.Get()) {
      if (hud::ChatActionButton* button = h->ChatButton.Get()) button->SetNotification(on);
    }
  };
  auto* world = worldObject->AddComponent<Game::World>();
  Game::World::SceneRefs refs;
  refs.services = services;
  refs.movement = services->Movement();
  refs.joystick = services;
  refs.sender = services;
  refs.ventSystem = vents;
  refs.startEndUI = startEnd;
  refs.bannerUI = banner;
  refs.emergencyButton = root->Find("Usables/EmergencyButton");
  refs.lobbyBlockers = root->Find("LobbyBlockers");
  refs.colliders = colliders;
  refs.characterLight = light;
  refs.characterSensor = sensor;
  refs.deadBodyTemplate = DeadBodyTemplate(root);
  refs.cameraBlinks = std::move(blinks);
  world->SetSceneRefs(std::move(refs));
  // The match state, the world and the vents join the list once the world is made.
  features->Add("match state", 0, 0, std::make_unique<Game::MatchStateFeature>(*world));
  features->Add("world", 1, 0, std::make_unique<Game::WorldFeature>(*world));
  features->Add("vents", 2, 0, std::make_unique<Game::VentsFeature>(*vents));
  // The map and the camera view over the HUD, and the requests their buttons send.
  if (auto* views = features->Find<hud::SecurityViews>()) {
    views->SetRequests({&net::PacketHelper::SendCameraAccess, &net::PacketHelper::SendCameraRelease,
                        &net::PacketHelper::SendSensorsAccess,
                        &net::PacketHelper::SendSensorsRelease});
    views->BuildViews(station, maxPlayers, *hudUi);
    hudUi->securityViews = views;
    // The map marks the local player's unfinished task stations.
    if (hud::WorldMap* map = views->Map()) {
      map->taskStations = static_cast<tasks::TaskManager*>(&taskManager);
    }
  }
  // The dialogs the HUD opens: the settings (its button, and Esc with nothing open) and the
  // colour picker (the wardrobe's customise button).
  hudUi->openers.settings = [] { PopupViews::OpenSettings(); };
  hudUi->openCustomization = [] { PopupViews::OpenCustomization(); };
  if (GameObject* wardrobe = root->Find("Usables/Wardrobe")) {
    wardrobe->AddComponent<hud::WardrobeSensor>();
  }
  VentPointer::Navigate = [](int, int to) {
    if (Game::World* w = Game::World::i()) w->NavigateToVent(to);
  };
  if (auto* present = engine::Presentation::Current()) {
    present->camera().SetZoom(kPixelsPerUnit);
    const auto& spawns = station.Spawns();
    const Vec2 c = spawns.empty() ? station.Bounds().Center() : spawns.front();
    present->camera().SetCentre({c.x, c.y});
  }
}

}  // namespace ui
