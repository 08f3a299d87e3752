// The channel's own tick thread on a real UDP socket: it takes datagrams in as they arrive, not
// at its next periodic tick.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/ChannelHarness.h"
#include "net/LoopbackPeer.h"
#include "net/MessageChannel.h"
#include "netcode/UdpTransport.h"
#include "schema/Buffers.h"
#include "schema/UDPPackets_generated.h"

namespace channel_test {
namespace {

// With a tick period far longer than the test may take, the handshake (three datagrams from the
// server) and the join answer can only arrive if each datagram wakes the thread.
TEST(ChannelWakeTest, TheTickThreadWakesForEachDatagram) {
  LoopbackPeer peer;
  ASSERT_TRUE(peer.Started()) << peer.error;
  std::string error;
  auto socket = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
  ASSERT_NE(socket, nullptr) << error;
  RecordingLinks links;
  QueuePoster poster;
  net::MessageChannel::Options options;
  options.tickSeconds = 30.0;
  net::MessageChannel channel(*socket, links, poster, options);
  channel.ConnectToServer(peer.Token(), LoopbackPeer::UnixNow());

  bool sent = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until && links.calls.size() < 2) {
    peer.Update();
    poster.Drain();
    if (!sent && channel.Connected()) {
      flatbuffers::FlatBufferBuilder join;
      join.Finish(UDPPackets::CreateJoinMatch(join));
      channel.Send(Endpoint::JoinMatch, skarvel::schema::Bytes(join), true);
      sent = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(links.calls.size(), 2u);
  EXPECT_EQ(links.calls[0], "ServerAccepted");
  EXPECT_EQ(links.calls[1].rfind("JoinAccepted(2,QWERTY", 0), 0u) << links.calls[1];
  // Stopping wakes the waiting thread too: the destructor does not sit out the period.
  channel.DisconnectFromServer();
  EXPECT_FALSE(channel.Connected());
}

}  // namespace
}  // namespace channel_test
