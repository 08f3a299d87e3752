#pragma once
// A main loop on a manual clock with the event bus and the match state made, a journal of every
// bus publication, and a scene link with set answers.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/gfx/Presentation.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MatchSceneLink.h"
#include "match/ServerMessages.h"
#include "schema/MessageFixtures.h"

namespace matchtest {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;
using State = Game::GameplayManager::State;

// Writes "<event>:<payload>" for every publication of every known name.
class BusJournal {
 public:
  void Attach(Game::EventBus& bus) {
    for (std::string_view name : Game::EventNames::All) {
      names_.emplace_back(name);
    }
    for (const std::string& name : names_) {
      // One listener object per name, so the handler knows which name it hears.
      listeners_.push_back(Listener{this, name});
    }
    for (Listener& l : listeners_) bus.Listen(l.name, &l, &Listener::On);
  }
  std::vector<std::string> entries;

 private:
  struct Listener {
    BusJournal* journal;
    std::string name;
    void On(const Game::EventData* data) {
      journal->entries.push_back(name + ":" + Describe(data));
    }
  };
  static std::string Describe(const Game::EventData* data);
  std::vector<std::string> names_;
  std::vector<Listener> listeners_;
};

inline std::string Join(const std::vector<std::uint8_t>& numbers) {
  std::string out;
  for (std::uint8_t n : numbers) out += (out.empty() ? "" : ",") + std::to_string(n);
  return out;
}

inline std::string BusJournal::Describe(const Game::EventData* data) {
  using namespace Game;
  if (data == nullptr) return "-";
  if (auto* d = EventCast<EventDataInt>(data)) return std::to_string(d->value);
  if (auto* d = EventCast<EventDataString>(data)) return d->value;
  if (auto* d = EventCast<EventWorldStateData>(data)) return "seq " + std::to_string(d->SequenceID);
  if (auto* d = EventCast<EventKillPlayerData>(data)) {
    return std::to_string(d->Imposter) + ">" + std::to_string(d->PlayerNumber);
  }
  if (auto* d = EventCast<EventGameStartData>(data)) return "[" + Join(d->Imposters) + "]";
  if (auto* d = EventCast<EventGameEndData>(data)) {
    return "w" + std::to_string(d->WinnerGroup) + "[" + Join(d->Imposters) + "]r" +
           std::to_string(d->Reason);
  }
  if (auto* d = EventCast<EventEnterVentData>(data)) {
    return std::to_string(d->Imposter) + "@" + std::to_string(d->VentNumber);
  }
  if (auto* d = EventCast<EventPlayerCustomizedData>(data)) {
    return std::to_string(d->PlayerNumber) + " " + std::to_string(d->OldColorIndex) + ">" +
           std::to_string(d->ColorIndex);
  }
  return "?";
}

// The scene link the match state asks whether a meeting is open and the local player dead.
class FakeScene : public Game::MatchSceneLink {
 public:
  bool uiBusy = false;
  bool localDead = false;

  int settingsChanged = 0;

  bool UIBusy() const override { return uiBusy; }
  bool IsLocalPlayerDead() const override { return localDead; }
  void OnSettingsChanged() override { ++settingsChanged; }
};

class MatchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Game::EventManager::ResetForTests();
    Game::GameplayManager::ResetForTests();
    bus = Game::EventManager::Make();
    gm = Game::GameplayManager::Make();
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(gm, nullptr);
    journal.Attach(*bus);
  }
  void TearDown() override {
    Game::GameplayManager::ResetForTests();
    Game::EventManager::ResetForTests();
  }

  // Joins as `own` with the given roster and settings; the journal starts empty afterwards.
  void Join(std::uint8_t own, const std::vector<fx::PlayerFields>& roster,
            fx::Settings settings = {}, std::string accountName = "Me") {
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", own, "ROOM", settings, roster);
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(gm->ApplyJoinMatchAck(*table, std::move(accountName)));
    journal.entries.clear();
  }
  // The path of a received body: the channel's verifier, then the match state's router. False
  // when the verifier refused it (nothing was dispatched).
  bool Send(Endpoint endpoint, const fx::Bytes& bytes, std::uint16_t seq = 0) {
    if (!Game::VerifyServerMessage(endpoint, bytes)) return false;
    gm->OnMessage(endpoint, bytes, seq);
    return true;
  }
  std::vector<int> Numbers() const {
    std::vector<int> n;
    for (const Game::GamePlayer& p : gm->GetPlayers()) n.push_back(p.Number);
    return n;
  }

  // A headless presentation for tests that need the scene's physics; emplace and attach it in
  // the test. Declared first so that it outlives the loop.
  std::optional<engine::Presentation> present;
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  Game::EventManager* bus = nullptr;
  Game::GameplayManager* gm = nullptr;
  BusJournal journal;
  FakeScene scene;
};

}  // namespace matchtest
