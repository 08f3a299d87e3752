// Feeds hostile game messages to the match state with a live match scene behind it: a joined
// room of four, ten figures, the vent network, the start/end screen, and a local figure that
// walks by the shared movement rule and sends its inputs, so that world states meet a running
// prediction. An input is a series of records [kind byte][length byte][payload]. Kinds below 240:
// the kind modulo 40 is the endpoint and the payload the message; the kind divided by 40 sets the
// stick (0 rests, 1-5 a direction). Kinds 240 and up: (kind - 240) x 2 physics steps run with
// the stick as it is, then the payload describes a well-formed world state, each 6 bytes one entry
// [player][confirmation back from the local figure's newest input, signed][x offset, signed 16
// bits][y offset, signed 16 bits] (offsets in 1/256 units from the local figure), so that
// confirmations ahead, behind, repeated and many per state reach the prediction as often as the
// fuzzer likes; an empty payload makes the walk a pause, steps without a world state. Messages
// between walks reach the match one after another within a frame, as the channel hands over
// several that arrived together; one last step closes the input. Nothing may crash, read out of
// bounds or leak, whatever the server sends, and every input message sent must verify and hold no
// more inputs than prediction may run ahead.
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
#include "match/ServerMessages.h"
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

constexpr engine::Vector2 kSticks[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f},
                                       {0.0f, 1.0f}, {1.0f, 1.0f}, {-0.5f, 0.7f}};
constexpr std::uint8_t kBuiltWorldState = 240;
// Physics steps are what an input costs (each one builds, sends and checks an input message of up
// to the tolerance's inputs), so steps run only where a record asks for them, and a walk is as
// short as still lets the longest one, 15 x 2 steps, run past prediction's limit.
constexpr int kWalkStepsPerUnit = 2;
static_assert((255 - kBuiltWorldState) * kWalkStepsPerUnit > Game::PlayerController::kTolerance);
constexpr std::size_t kEntryBytes = 6;

std::int16_t Int16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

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
  flatbuffers::FlatBufferBuilder state;
  std::vector<flatbuffers::Offset<UDPPackets::PlayerState>> states;
  std::vector<std::uint8_t> built;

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
  // A world state from entries described as in the header, relative to the local figure.
  std::span<const std::uint8_t> BuiltWorldState(std::span<const std::uint8_t> entries) {
    const Game::PlayerController* local =
        Game::World::i() ? Game::World::i()->CurrentPlayer() : nullptr;
    const std::uint32_t newest = local != nullptr ? local->ClientPredictionID() : 0;
    const engine::Vector3 at =
        local != nullptr ? local->transform()->position() : engine::Vector3{};
    states.clear();
    state.Clear();
    for (std::size_t i = 0; i + kEntryBytes <= entries.size(); i += kEntryBytes) {
      const std::uint8_t* e = entries.data() + i;
      const auto back = static_cast<std::int8_t>(e[1]);
      states.push_back(UDPPackets::CreatePlayerState(
          state, e[0], static_cast<double>(at.x) + Int16(e + 2) / 256.0,
          static_cast<double>(at.y) + Int16(e + 4) / 256.0,
          newest - static_cast<std::uint32_t>(static_cast<std::int32_t>(back))));
    }
    state.Finish(UDPPackets::CreateWorldState(state, state.CreateVector(states)));
    built.assign(state.GetBufferPointer(), state.GetBufferPointer() + state.GetSize());
    return built;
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
    const std::uint8_t kind = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    payload.assign(data + at + 2, data + at + 2 + length);
    at += 2 + length;
    if (kind >= kBuiltWorldState) {
      // A walk of many steps takes one record: prediction reaches its tolerance within one.
      for (int step = 0; step < (kind - kBuiltWorldState) * kWalkStepsPerUnit; ++step) {
        scene.Step();
      }
      if (!payload.empty()) {
        scene.match->OnMessage(UDPPackets::GameUDPEndpoints::WorldState,
                               scene.BuiltWorldState(payload), ++sequence);
      }
    } else {
      scene.stick.value = kSticks[kind / 40];
      // The channel's verifier first, as every received body passes it.
      const auto endpoint = static_cast<UDPPackets::GameUDPEndpoints>(kind % 40);
      if (Game::VerifyServerMessage(endpoint, payload)) {
        scene.match->OnMessage(endpoint, payload, ++sequence);
      }
    }
  }
  scene.Step();
  return 0;
}
