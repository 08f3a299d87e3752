// Cost of the router envelope: building one around a payload, and verifying and reading one
// received (the per-message work of the router connection before routing).
#include <benchmark/benchmark.h>

#include <vector>

#include "net/Network.h"
#include "schema/AlignedBytes.h"
#include "schema/Packets_generated.h"

namespace {

// Copies the finished bytes out, because the builder owns its buffer and frees it on return. The
// 2048-byte token makes up nearly all of the payload.
std::vector<std::uint8_t> NewGameAnswer() {
  flatbuffers::FlatBufferBuilder fbb;
  const std::vector<std::uint8_t> token(2048, 0x42);
  fbb.Finish(Packets::CreateNewGameResponseDirect(fbb, &token, 1'766'400'000));
  return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
}

void BM_CreatePacketNewGameAnswer(benchmark::State& state) {
  const std::vector<std::uint8_t> payload = NewGameAnswer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(net::Network::CreatePacket("u", "NG", payload, 0));
  }
}
BENCHMARK(BM_CreatePacketNewGameAnswer);

void BM_ReadPacketNewGameAnswer(benchmark::State& state) {
  // Built once outside the timed loop, so the measurement holds only the reading.
  const std::vector<std::uint8_t> packet =
      net::Network::CreatePacket("u", "NG", NewGameAnswer(), 0);
  skarvel::schema::AlignedBytes scratch;
  for (auto _ : state) {
    const Packets::Packet* read = net::Network::ReadPacket(packet, scratch);
    // SkipWithError does not leave the loop by itself, so the break is needed to end the run here.
    if (read == nullptr) {
      state.SkipWithError("envelope did not verify");
      break;
    }
    // A second scratch buffer, so that verifying the payload leaves alone the one given to
    // ReadPacket while read is still in use.
    skarvel::schema::AlignedBytes payloadScratch;
    benchmark::DoNotOptimize(
        payloadScratch.Verify<Packets::NewGameResponse>(skarvel::schema::Bytes(read->Payload())));
  }
}
BENCHMARK(BM_ReadPacketNewGameAnswer);

void BM_ReadPacketHeartbeat(benchmark::State& state) {
  const std::vector<std::uint8_t> packet = net::Network::CreatePacket("r", "HB", {}, 0);
  skarvel::schema::AlignedBytes scratch;
  for (auto _ : state) benchmark::DoNotOptimize(net::Network::ReadPacket(packet, scratch));
}
BENCHMARK(BM_ReadPacketHeartbeat);

}  // namespace
