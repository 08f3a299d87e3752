// Feeds hostile game messages to the match state with a live match scene behind it: a joined
// room of four, ten figures, the vent network and the start/end screen. An input is a series of
// records [endpoint byte][length byte][payload]; each record is handed over as one received
// message, and a physics step runs after each. Nothing may crash, read out of bounds or leak,
// whatever the server sends.
#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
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

namespace {

// One loop for the process; every input starts from a fresh join and a fresh match scene, so a
// crashing input reproduces on its own.
struct Scene {
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  Game::GameplayManager* match = nullptr;
  engine::GameObject* root = nullptr;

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
    Game::World::SceneRefs refs;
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
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    payload.assign(data + at + 2, data + at + 2 + length);
    at += 2 + length;
    scene.match->OnMessage(endpoint, payload, ++sequence);
    scene.Step();
  }
  return 0;
}
