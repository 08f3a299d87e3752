/*
 * Checks how server messages are routed to typed handlers and how an empty body is read. The
 * handlers are plain functions bound to a Recorder, and both recorders append to one shared log,
 * so the order of the log is the order of the calls. One router goes through registration,
 * dispatch, a refusal and removal in turn, so the later steps depend on the state the earlier ones
 * left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/ServerMessages.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"

namespace {

using Game::Consumer;
using Game::MessageRouter;
using Game::Received;
using Endpoint = UDPPackets::GameUDPEndpoints;
namespace fx = skarvel::fixtures;

// Records which consumer saw which message; `refuse` makes that consumer turn it down.
struct Recorder {
  std::string name;
  std::vector<std::string>* log = nullptr;
  bool refuse = false;
};

// Logs name:tasks@sequence, so one string shows who ran, what the decoded message held and which
// sequence number came with it.
bool OnStart(Recorder& r, const UDPPackets::GameStart& start, const Received& m) {
  r.log->push_back(r.name + ":" + std::to_string(start.TotalTasks()) + "@" +
                   std::to_string(m.sequence));
  return !r.refuse;
}

TEST(MessageRouterTest, ConsumersRunInTheDeclaredOrderAndARefusalStopsTheRest) {
  std::vector<std::string> log;
  Recorder state{"state", &log}, tasks{"tasks", &log};
  MessageRouter router;
  // Registered against the declared order, which puts the task manager first.
  ASSERT_TRUE(router.On<Endpoint::GameStart>(Consumer::MatchState, &state, &OnStart));
  ASSERT_TRUE(router.On<Endpoint::GameStart>(Consumer::Tasks, &tasks, &OnStart));
  EXPECT_FALSE(router.On<Endpoint::GameStart>(Consumer::Chat, &tasks, &OnStart))
      << "not a declared consumer of the endpoint";

  const fx::Bytes start = fx::GameStart({2}, {1}, 7);
  ASSERT_TRUE(Game::VerifyServerMessage(Endpoint::GameStart, start));
  EXPECT_TRUE(router.Dispatch(Endpoint::GameStart, start, 5));
  EXPECT_EQ(log, (std::vector<std::string>{"tasks:7@5", "state:7@5"}));

  log.clear();
  tasks.refuse = true;
  EXPECT_FALSE(router.Dispatch(Endpoint::GameStart, {}, 6));
  EXPECT_EQ(log, (std::vector<std::string>{"tasks:0@6"})) << "empty body: every field default";

  router.Remove(&tasks);
  router.Remove(&state);
  EXPECT_FALSE(router.Dispatch(Endpoint::GameStart, start, 7));
  EXPECT_FALSE(router.Dispatch(Endpoint::Ping, {}, 8)) << "outside the table: not counted";
  // The GameStart that found no handler left counts as unhandled; the one refused at sequence 6
  // does not.
  EXPECT_EQ(router.Unhandled(), 1u);
}

// The root an empty body stands for is itself a well-formed table of every kind.
TEST(MessageRouterTest, TheEmptyTablePassesEveryVerifier) {
  EXPECT_NE(skarvel::schema::Verify<UDPPackets::GameStart>(Game::EmptyTable()), nullptr);
  EXPECT_NE(skarvel::schema::Verify<UDPPackets::JoinMatchAck>(Game::EmptyTable()), nullptr);
  EXPECT_NE(skarvel::schema::Verify<UDPPackets::WorldState>(Game::EmptyTable()), nullptr);
  const UDPPackets::JoinMatchAck& ack = Game::RootOf<Endpoint::JoinMatch>({});
  EXPECT_FALSE(ack.Success());
  // An absent string reads as null, not as an empty string.
  EXPECT_EQ(ack.Message(), nullptr);
}

}  // namespace
