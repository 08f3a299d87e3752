// Fuzzes the channel's receive path: datagram -> piece -> reassembled envelope -> acknowledgement,
// in-order delivery -> hand-over to the main thread -> dispatch (the join answer included). The
// input is a run of datagrams, each prefixed by its length in one byte pair (little-endian); the
// first byte picks whether unreliable messages go to the end-of-frame queue (bit 0) and whether
// the rest is one envelope that is cut into well-formed pieces first (bit 1, reliable when bit 2),
// so the fuzzer reaches the envelope and message layers without building the piece layer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "channel/Segmenter.h"
#include "net/ChannelLinks.h"
#include "net/MessageChannel.h"
#include "netcode/SimulatedNetwork.h"
#include "netcode/Transport.h"

namespace {

volatile std::uint64_t g_sink = 0;

class Links final : public net::ChannelLinks {
 public:
  void ServerAccepted() override { g_sink = g_sink + 1; }
  void JoinRefused(std::string_view m) override { g_sink = g_sink + m.size(); }
  // Reads every field a consumer reads, so that a verified answer is walked in full.
  bool JoinAccepted(const UDPPackets::JoinMatchAck& ack) override {
    g_sink = g_sink + ack.PlayerIndex() + (ack.RoomID() ? ack.RoomID()->size() : 0);
    if (const auto* s = ack.GameSettings()) g_sink = g_sink + s->MovementSpeed() + s->MinPlayers();
    if (const auto* state = ack.CurrentGameState(); state != nullptr && state->Players()) {
      for (const auto* p : *state->Players()) {
        g_sink =
            g_sink + p->Number() + p->Color() + p->Imposter() + (p->Name() ? p->Name()->size() : 0);
      }
    }
    return true;
  }
  void OnMessage(UDPPackets::GameUDPEndpoints e, std::span<const std::uint8_t> p,
                 std::uint16_t s) override {
    g_sink = g_sink + static_cast<int>(e) + s + p.size() + (p.empty() ? 0 : p[p.size() - 1]);
  }
  void ShowDisconnected(int state) override { g_sink = g_sink + state; }
};

class Poster final : public net::MainThreadPoster {
 public:
  bool PostFixedUpdate(Utils::MainThreadQueue::Action a) override {
    return fixed.Post(std::move(a));
  }
  bool PostEndOfFrame(Utils::MainThreadQueue::Action a) override { return late.Post(std::move(a)); }
  Utils::MainThreadQueue fixed;
  Utils::MainThreadQueue late;
};

struct World {
  netcode::SimulatedNetwork net{1};
  std::unique_ptr<netcode::Transport> socket =
      net.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, 50000));
  Links links;
  Poster poster;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  net::MessageChannel channel(*world.socket, world.links, world.poster, {.ownThread = false});
  std::span<const std::uint8_t> input(data, size);
  if (input.empty()) return 0;
  const std::uint8_t mode = input[0];
  net::MessageChannel::ExecuteInLateUpdate = (mode & 1) != 0;
  input = input.subspan(1);
  if ((mode & 2) != 0) {
    channel::Segmenter segmenter(0);
    segmenter.Send(input, mode >> 3, (mode & 4) != 0,
                   [&](auto piece) { channel.ReceiveDatagram(piece); });
    input = {};
  }
  while (input.size() >= 2) {
    const std::size_t length = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
    channel.ReceiveDatagram(input.subspan(2, length));
    input = input.subspan(2 + length);
  }
  world.poster.fixed.Drain();
  world.poster.late.Drain();
  return 0;
}
