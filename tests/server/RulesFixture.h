// A match of scripted clients on the game server (simulated network, manual clock), started and
// ready for requests, with quick timings so that cooldowns and meetings pass in a few seconds.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Must.h"
#include "ServerFixture.h"

namespace server::test {

class RulesFixture : public ServerFixture {
 protected:
  using Endpoint = UDPPackets::GameUDPEndpoints;

  static MatchSettings Quick() {
    MatchSettings s;
    s.minPlayers = 4;
    s.maxPlayers = 4;
    s.startTimeInSeconds = 1;
    s.gameStartImposterActionCooldown = 1;
    s.killCooldownTime = 5;
    s.emergencyMeetingImposterActionCooldown = 1;
    s.emergencyMeetingWaitTime = 2;
    s.emergencyMeetingCooldownTime = 2;
    s.maxEmergencyMeetings = 1;
    s.timeToVote = 2;
    s.votingTime = 4;
    s.bannerSeconds = 1;
    s.ejectionSeconds = 1;
    s.endScreenSeconds = 3;
    s.tasksPerPlayer = 2;
    // A dropped connection is a departure at once here; the rejoin tests give it a window.
    s.rejoinGraceSeconds = 0;
    return s;
  }

  // Joins `players` clients and runs until every one of them has its GameStart.
  void Play(MatchSettings settings = Quick(), int players = 4) {
    byNumber_.clear();
    predictions_.clear();
    imposters_.clear();
    agents_.clear();
    // A fresh server for every match a test plays.
    clients_.clear();
    server_.reset();
    serverTransport_.reset();
    settings.minPlayers = static_cast<std::uint8_t>(players);
    settings.maxPlayers = static_cast<std::uint8_t>(players);
    Start(settings);
    for (int i = 0; i < players; ++i) {
      std::string name = "P";
      name += std::to_string(i + 1);  // (GCC 12 at -O2 warns falsely on "P" + string)
      ScriptedClient& c = Join(name);
      const auto* ack = c.Last<UDPPackets::JoinMatchAck>(Endpoint::JoinMatch);
      ASSERT_NE(ack, nullptr);
      byNumber_[ack->PlayerIndex()] = &c;
    }
    for (int i = 0; i < 600 && !AllStarted(); ++i) Step();
    ASSERT_TRUE(AllStarted());
    for (auto& [number, client] : byNumber_) {
      const auto* start = client->Last<UDPPackets::GameStart>(Endpoint::GameStart);
      if (Must(start->Imposters()).size() > 0) {
        imposters_.push_back(number);
      } else {
        agents_.push_back(number);
      }
    }
    ASSERT_EQ(imposters_.size(), settings.numImposters);
    // Everybody apart, each in a room of its own.
    for (auto& [number, client] : byNumber_) Park(number);
    startedAt_ = time_;
  }

  bool AllStarted() const {
    for (const auto& [number, client] : byNumber_) {
      if (client->On(Endpoint::GameStart).empty()) return false;
    }
    return !byNumber_.empty();
  }

  Room& room() { return *server_->FindRoom(roomCode_); }
  ScriptedClient& C(int number) { return *byNumber_.at(number); }
  int Imp() const { return imposters_.at(0); }
  int Agent(int i) const { return agents_.at(static_cast<std::size_t>(i)); }

  // A spot far from every other player's spot and from the usable objects.
  static skarvel::sim::Vec2 ParkingSpot(int number) {
    static const skarvel::sim::Vec2 spots[] = {{7, 38}, {55, 38}, {7, 6},  {31, 5},
                                               {55, 6}, {7, 22},  {31, 38}};
    return spots[static_cast<std::size_t>(number - 1) % std::size(spots)];
  }
  void Park(int number) { ASSERT_TRUE(room().Place(number, ParkingSpot(number))); }
  void PlaceAt(int number, skarvel::sim::Vec2 p) { ASSERT_TRUE(room().Place(number, p)); }

  template <typename Build>
  void Send(int number, Endpoint endpoint, Build build) {
    flatbuffers::FlatBufferBuilder b(128);
    b.Finish(build(b));
    C(number).Send(endpoint, b, true);
  }
  void SendEmpty(int number, Endpoint endpoint) { C(number).Link().Send(endpoint, {}, true); }
  // `steps` movement inputs in one InputState, as the client sends them.
  void Walk(int number, skarvel::sim::Vec2 input, int steps) {
    flatbuffers::FlatBufferBuilder b(1024);
    std::vector<flatbuffers::Offset<UDPPackets::Vector2>> inputs;
    for (int i = 0; i < steps; ++i)
      inputs.push_back(UDPPackets::CreateVector2(b, input.x, input.y));
    b.Finish(UDPPackets::CreateInputState(b, predictions_[number], b.CreateVector(inputs)));
    predictions_[number] += static_cast<std::uint32_t>(steps);
    C(number).Send(Endpoint::InputState, b, false);
  }
  void Kill(int killer, int victim) {
    Send(killer, Endpoint::KillPlayer, [&](auto& b) {
      return UDPPackets::CreateKillPlayer(b, static_cast<std::uint8_t>(victim));
    });
  }
  void Report(int reporter, int dead) {
    Send(reporter, Endpoint::ReportBody,
         [&](auto& b) { return UDPPackets::CreateReportBody(b, static_cast<std::uint8_t>(dead)); });
  }
  void CallMeeting(int caller, int claimed = 0) {
    Send(caller, Endpoint::EmergencyMeeting, [&](auto& b) {
      return UDPPackets::CreateEmergencyMeeting(
          b, static_cast<std::uint8_t>(claimed != 0 ? claimed : caller));
    });
  }
  void Vote(int voter, int target, int claimed = 0) {
    Send(voter, Endpoint::RegisterVote, [&](auto& b) {
      return UDPPackets::CreateRegisterVote(
          b, static_cast<std::uint8_t>(claimed != 0 ? claimed : voter),
          static_cast<std::int8_t>(target));
    });
  }
  void TaskStart(int number, int id) {
    Send(number, Endpoint::TaskStart,
         [&](auto& b) { return UDPPackets::CreateTaskStart(b, static_cast<std::int8_t>(id)); });
  }
  void TaskEnd(int number, int id) {
    Send(number, Endpoint::TaskEnd,
         [&](auto& b) { return UDPPackets::CreateTaskEnd(b, static_cast<std::int8_t>(id)); });
  }
  void Sabotage(int number, int id) {
    Send(number, Endpoint::Sabotage,
         [&](auto& b) { return UDPPackets::CreateSabotage(b, static_cast<std::int8_t>(id)); });
  }
  void Chat(int number, const std::string& text) {
    Send(number, Endpoint::ChatMessage, [&](auto& b) {
      return UDPPackets::CreateChatMessage(b, static_cast<std::uint8_t>(number),
                                           b.CreateString(text));
    });
  }
  skarvel::sim::Vec2 ObjectAt(const char* name) { return Must(Station().FindObject(name)).pos; }
  skarvel::sim::Vec2 TaskAt(int id) { return Must(Station().FindTaskStation(id)).pos; }
  skarvel::sim::Vec2 VentAt(int number) { return Must(Station().FindVent(number)).pos; }

  std::size_t Count(int number, Endpoint endpoint) { return C(number).On(endpoint).size(); }
  template <typename T>
  const T* Last(int number, Endpoint endpoint) {
    return C(number).Last<T>(endpoint);
  }

  // Runs until a meeting that is open has closed again (or `limit` seconds have passed).
  void RunUntilPlay(double limit = 60.0) {
    for (double end = time_ + limit; time_ < end && room().GetMeeting() != Room::Meeting::None &&
                                     room().GetPhase() == Room::Phase::Playing;) {
      Step();
    }
  }

  std::map<int, ScriptedClient*> byNumber_;
  std::map<int, std::uint32_t> predictions_;
  std::vector<int> imposters_;
  std::vector<int> agents_;
  double startedAt_ = 0.0;
};

}  // namespace server::test
