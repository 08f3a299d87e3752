// Cost of reading and writing the game envelopes: the verifier over a full reliable envelope,
// the whole decode of a world-state datagram, and building a message into all three layers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "../tests/schema/MessageFixtures.h"
#include "schema/Buffers.h"
#include "schema/UDPPackets_generated.h"

namespace {

using skarvel::schema::Bytes;
using skarvel::schema::Verify;
namespace fixtures = skarvel::fixtures;
using GE = UDPPackets::GameUDPEndpoints;

// A reliable envelope holding a full window of 32 unacknowledged chat messages.
std::vector<std::uint8_t> FullReliableWindow() {
  std::vector<fixtures::PacketFields> packets;
  for (int i = 31; i >= 0; --i) {
    packets.emplace_back(GE::ChatMessage, fixtures::ChatMessage(2, "meet in the reactor room", 0),
                         static_cast<std::uint16_t>(i), "account-0001");
  }
  return fixtures::UDPPacket(true, packets);
}

void BM_VerifyReliableWindow(benchmark::State& state) {
  const auto envelope = FullReliableWindow();
  for (auto _ : state) {
    std::size_t read = 0;
    const auto* root = Verify<UDPPackets::UDPPacket>(envelope);
    if (root != nullptr && root->Packets() != nullptr) {
      for (const auto* packet : *root->Packets()) {
        const auto* chat = Verify<UDPPackets::ChatMessage>(Bytes(packet->Payload()));
        if (chat != nullptr && chat->Message() != nullptr) read += chat->Message()->size();
      }
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * envelope.size()));
}
BENCHMARK(BM_VerifyReliableWindow);

// Datagram of one unreliable world state for 15 players, decoded layer by layer and read whole.
void BM_DecodeWorldStateDatagram(benchmark::State& state) {
  std::vector<fixtures::PlayerStateFields> players;
  for (std::uint8_t i = 1; i <= 15; ++i) players.push_back({i, i * 1.5, i * -2.0, 100u + i});
  const auto envelope =
      fixtures::UDPPacket(false, {{GE::WorldState, fixtures::WorldState(players), 9, "acc"}});
  const auto datagram = fixtures::Segments(9, 0, 1, false, false, envelope);
  for (auto _ : state) {
    double sum = 0;
    const auto* piece = Verify<UDPPackets::Segments>(datagram);
    const auto* root = piece ? Verify<UDPPackets::UDPPacket>(Bytes(piece->Data())) : nullptr;
    if (root != nullptr && root->Packets() != nullptr && root->Packets()->size() > 0) {
      const auto* world = Verify<UDPPackets::WorldState>(Bytes(root->Packets()->Get(0)->Payload()));
      if (world != nullptr && world->PlayerStates() != nullptr) {
        for (const auto* p : *world->PlayerStates()) sum += p->X() + p->Y() + p->PredictionID();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DecodeWorldStateDatagram);

// The send path of one small message: message table, Packet in a UDPPacket, one Segments piece,
// each builder reused as a sender would.
void BM_BuildKillPlayerDatagram(benchmark::State& state) {
  flatbuffers::FlatBufferBuilder message(64), envelope(256), piece(512);
  for (auto _ : state) {
    message.Clear();
    message.Finish(UDPPackets::CreateKillPlayer(message, 4));
    envelope.Clear();
    const auto user = envelope.CreateString("account-0001");
    const auto payload = skarvel::schema::CreateAlignedBytes(envelope, Bytes(message));
    const auto packet = UDPPackets::CreatePacket(envelope, GE::KillPlayer, user, payload, 3);
    envelope.Finish(UDPPackets::CreateUDPPacket(envelope, true, envelope.CreateVector(&packet, 1)));
    piece.Clear();
    const auto data = skarvel::schema::CreateAlignedBytes(piece, Bytes(envelope));
    piece.Finish(UDPPackets::CreateSegments(piece, 3, 1, 1, true, true, data));
    benchmark::DoNotOptimize(piece.GetBufferPointer());
  }
}
BENCHMARK(BM_BuildKillPlayerDatagram);

}  // namespace
