// Feeds hostile game messages to the match state with a live match scene behind it: a joined
// room of four, ten figures, the vent network, the start/end screen, and a local figure that
// walks by the shared movement rule and sends its inputs, so that world states meet a running
// prediction. An input is a series of records [kind byte][length byte][payload]; the kind byte
// modulo 40 is the endpoint, divided by 40 it sets the stick (0 rests, 1-6 a direction) for the
// physics step that runs after the record's message is handed over. Nothing may crash, read out
// of bounds or leak, whatever the server sends, and every input message sent must verify and
// hold no more inputs than prediction may run ahead.
#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Transform.h"
#include "match/EventManager.h"
#include "match/GameStartEndUI.h"
#include "match/GameplayManager.h"
#include "match/PlayerController.h"
#include "match/VentSystem.h"
#include "match/World.h"
#include "schema/Buffers.h"
#include "schema/UDPPackets_generated.h"
#include "sim/AssetsDir.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"

namespace {

struct Stick final : Game::PlayerController::Joystick {
  engine::Vector2 value;
  engine::Vector2 Read() const override { return value; }
  void Release() override { value = {}; }
};

// Checks every input message as the server would read it.
struct CheckedSender final : Game::PlayerController::InputSender {
  void SendInputState(std::span<const std::uint8_t> message) override {
    copy.assign(message.begin(), message.end());
    const auto* state = skarvel::schema::Verify<UDPPackets::InputState>(copy);
    if (state == nullptr) std::abort();
    const auto* inputs = state->Inputs();
    if (inputs != nullptr &&
        inputs->size() > static_cast<std::uint32_t>(Game::PlayerController::kTolerance)) {
      std::abort();
    }
  }
  std::vector<std::uint8_t> copy;
};

const skarvel::sim::Station& TheStation() {
  static const skarvel::sim::Station station = [] {
    skarvel::sim::StationLoad load =
        skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    if (!load.station) std::abort();  // the build tree's assets are missing
    return std::move(*load.station);
  }();
  return station;
}

constexpr engine::Vector2 kSticks[] = {{0.0f, 0.0f},  {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f},
                                       {0.0f, -1.0f}, {1.0f, 1.0f}, {-0.5f, 0.7f}};

// One loop for the process; every input starts from a fresh join and a fresh match scene, so a
// crashing input reproduces on its own.
struct Scene {
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  Game::GameplayManager* match = nullptr;
  engine::GameObject* root = nullptr;
  std::unique_ptr<skarvel::sim::MovementWorld> movement;
  Stick stick;
  CheckedSender sender;

  Scene() {
    Game::EventManager::Make();
    match = Game::GameplayManager::Make();
  }

  void Build() {
    if (root != nullptr) {
      engine::Object::Destroy(root);
      Step();
    }
    flatbuffers::FlatBufferBuilder b;
    auto settings =
        UDPPackets::CreateOnlineGameSettings(b, 1, 10, 4, 30, 5, 2, 25, 10, 12, 15, 20, 1, 5);
    std::vector<flatbuffers::Offset<UDPPackets::Player>> players;
    for (std::uint8_t n = 1; n <= 4; ++n) {
      players.push_back(UDPPackets::CreatePlayer(b, n, n, false, b.CreateString("P")));
    }
    b.Finish(UDPPackets::CreateJoinMatchAck(
        b, true, 0, 1, b.CreateString("R"), settings,
        UDPPackets::CreateOnlineGameState(b, b.CreateVector(players))));
    match->ApplyJoinMatchAck(*flatbuffers::GetRoot<UDPPackets::JoinMatchAck>(b.GetBufferPointer()),
                             "Me");

    root = engine::GameObject::Create("Scene");
    engine::GameObject* worldObject = engine::GameObject::Create("World", root->transform());
    engine::GameObject::Create("Shadows", worldObject->transform());
    for (int n = 1; n <= 10; ++n) {
      engine::GameObject::Create("Player" + std::to_string(n), worldObject->transform())
          ->AddComponent<Game::PlayerController>();
    }
    engine::GameObject* vents = engine::GameObject::Create("Vents", root->transform());
    for (int n = 1; n <= Game::VentSystem::kVentCount; ++n) {
      engine::GameObject* vent =
          engine::GameObject::Create("Vent" + std::to_string(n), vents->transform());
      engine::GameObject::Create("Pointers", vent->transform());
    }
    auto* ventSystem = engine::GameObject::Create("VentSystem", root->transform())
                           ->AddComponent<Game::VentSystem>();
    ventSystem->SetVents(vents);
    movement = std::make_unique<skarvel::sim::MovementWorld>(TheStation());
    stick.value = {};
    Game::World::SceneRefs refs;
    refs.movement = movement.get();
    refs.joystick = &stick;
    refs.sender = &sender;
    refs.ventSystem = ventSystem;
    refs.startEndUI = engine::GameObject::Create("StartEnd", root->transform())
                          ->AddComponent<Game::GameStartEndUI>();
    worldObject->AddComponent<Game::World>()->SetSceneRefs(refs);
    Step();
  }
  void Step() {
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scene scene;
  scene.Build();
  std::vector<std::uint8_t> payload;  // a vector's storage is aligned for reading
  std::size_t at = 0;
  std::uint16_t sequence = 0;
  while (at + 2 <= size) {
    const auto endpoint = static_cast<UDPPackets::GameUDPEndpoints>(data[at] % 40);
    scene.stick.value = kSticks[data[at] / 40];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    payload.assign(data + at + 2, data + at + 2 + length);
    at += 2 + length;
    scene.match->OnMessage(endpoint, payload, ++sequence);
    scene.Step();
  }
  return 0;
}
