// netcode costs: the payload packet path beside libsodium's bare AEAD on the same 900 bytes, and
// the CPU a server spends per second of traffic from 64 clients sending 60 payloads a second.
// Every benchmark checks that what it timed worked: each packet written and read back with its
// bytes, each payload of the load runs arriving. One that did not stops with an error, which makes
// the run fail.
#include "netcode/Netcode.h"

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "netcode/Crypto.h"
#include "netcode/Packet.h"
#include "netcode/ReplayProtection.h"

namespace {

using namespace netcode;

constexpr std::size_t kPayload = 900;
constexpr std::uint64_t kProtocol = 0x1122334455667788ull;
const Key kKey = [] {
  Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i);
  return k;
}();

// Packet associated data is 22 bytes (version, protocol id, prefix); the bare runs use as much.
constexpr std::size_t kAssociated = kVersionInfoBytes + 8 + 1;

void BM_BareAeadEncrypt900(benchmark::State& state) {
  crypto::Initialize();
  std::vector<std::uint8_t> plain(kPayload, 0x5a), cipher(kPayload + kMacBytes);
  std::array<std::uint8_t, kAssociated> ad{};
  std::array<std::uint8_t, kNonceBytes> nonce{};
  std::uint64_t sequence = 0;
  std::uint64_t failed = 0;
  for (auto _ : state) {
    std::memcpy(nonce.data() + 4, &sequence, 8);
    ++sequence;
    unsigned long long size = 0;
    const int result = crypto_aead_chacha20poly1305_ietf_encrypt(
        cipher.data(), &size, plain.data(), plain.size(), ad.data(), ad.size(), nullptr,
        nonce.data(), kKey.data());
    failed += (result != 0 || size != cipher.size()) ? 1 : 0;
    benchmark::DoNotOptimize(cipher.data());
  }
  // The last cipher text opens to the plain text under the last nonce.
  std::vector<std::uint8_t> opened(kPayload);
  unsigned long long openedSize = 0;
  if (failed > 0 ||
      crypto_aead_chacha20poly1305_ietf_decrypt(opened.data(), &openedSize, nullptr, cipher.data(),
                                                cipher.size(), ad.data(), ad.size(), nonce.data(),
                                                kKey.data()) != 0 ||
      opened != plain) {
    state.SkipWithError("an encryption failed or did not open to its plain text");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BareAeadEncrypt900);

void BM_PacketWriteEncrypt900(benchmark::State& state) {
  crypto::Initialize();
  std::vector<std::uint8_t> payload(kPayload, 0x5a);
  std::array<std::uint8_t, kMaxPacketBytes> out{};
  std::uint64_t sequence = 1u << 20;
  std::uint64_t failed = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    size = WritePacket(PacketType::Payload, sequence++, payload, kProtocol, kKey, out);
    failed += size == 0 ? 1 : 0;
    benchmark::DoNotOptimize(out.data());
  }
  // The last packet reads back as the payload under its sequence.
  ReplayProtection replay;
  ReadContext context;
  context.protocolId = kProtocol;
  context.allowedTypes = kServerAcceptedTypes;
  context.key = &kKey;
  context.replay = &replay;
  Packet packet;
  DropReason reason{};
  if (failed > 0 || size == 0 ||
      !ReadPacket(std::span(out.data(), size), context, packet, reason) ||
      packet.sequence != sequence - 1 ||
      !std::equal(packet.body.begin(), packet.body.end(), payload.begin(), payload.end())) {
    state.SkipWithError("a packet was not written or did not read back");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PacketWriteEncrypt900);

void BM_BareAeadDecrypt900(benchmark::State& state) {
  crypto::Initialize();
  std::vector<std::uint8_t> plain(kPayload, 0x5a), cipher(kPayload + kMacBytes), out(kPayload);
  std::array<std::uint8_t, kAssociated> ad{};
  std::array<std::uint8_t, kNonceBytes> nonce{};
  unsigned long long size = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(cipher.data(), &size, plain.data(), plain.size(),
                                            ad.data(), ad.size(), nullptr, nonce.data(),
                                            kKey.data());
  std::uint64_t failed = 0;
  for (auto _ : state) {
    const int result = crypto_aead_chacha20poly1305_ietf_decrypt(
        out.data(), &size, nullptr, cipher.data(), cipher.size(), ad.data(), ad.size(),
        nonce.data(), kKey.data());
    failed += (result != 0 || size != plain.size()) ? 1 : 0;
    benchmark::DoNotOptimize(out.data());
  }
  if (failed > 0 || out != plain) {
    state.SkipWithError("a decryption failed or did not give the plain text back");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BareAeadDecrypt900);

// The full read path: copy into the receive buffer (as a socket read would), every header check,
// the replay window, in-place decryption and the body check.
void BM_PacketReadDecrypt900(benchmark::State& state) {
  crypto::Initialize();
  constexpr std::size_t kPackets = 4096;
  std::vector<std::uint8_t> payload(kPayload, 0x5a);
  std::vector<std::array<std::uint8_t, kMaxPacketBytes>> packets(kPackets);
  std::vector<std::size_t> sizes(kPackets);
  for (std::size_t i = 0; i < kPackets; ++i) {
    sizes[i] =
        WritePacket(PacketType::Payload, (1u << 20) + i, payload, kProtocol, kKey, packets[i]);
    if (sizes[i] == 0) {
      state.SkipWithError("a packet was not written");
      return;
    }
  }
  std::array<std::uint8_t, kReceiveBufferBytes> buffer{};
  ReplayProtection replay;
  ReadContext context;
  context.protocolId = kProtocol;
  context.allowedTypes = kServerAcceptedTypes;
  context.key = &kKey;
  context.replay = &replay;
  std::size_t i = 0;
  std::uint64_t failed = 0;
  Packet packet;
  for (auto _ : state) {
    if (i == kPackets) {
      i = 0;
      replay.Reset();
    }
    std::memcpy(buffer.data(), packets[i].data(), sizes[i]);
    packet = Packet{};
    DropReason reason{};
    const bool ok = ReadPacket(std::span(buffer.data(), sizes[i]), context, packet, reason);
    failed += (!ok || packet.sequence != (1u << 20) + i || packet.body.size() != kPayload) ? 1 : 0;
    benchmark::DoNotOptimize(packet.body.data());
    ++i;
  }
  // Every read gave its packet's sequence and size; the last body is the payload itself.
  if (failed > 0 ||
      !std::equal(packet.body.begin(), packet.body.end(), payload.begin(), payload.end())) {
    state.SkipWithError("a packet did not read back");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PacketReadDecrypt900);

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 64 clients connected to one server; every client sends `payloadBytes` 60 times a second and,
// when `serverReplies`, the server sends each client as much. Each iteration is one second of
// traffic; the reported (manual) time is the server thread's CPU for it, so 0.05 s = 5 % of a core.
class ServerLoad {
 public:
  ServerLoad(std::vector<std::unique_ptr<Transport>> clientTransports,
             std::unique_ptr<Transport> serverTransport, SimulatedNetwork* network)
      : network_(network),
        serverTransport_(std::move(serverTransport)),
        clientTransports_(std::move(clientTransports)) {
    ServerConfig config;
    config.protocolId = kProtocol;
    config.privateKey = kKey;
    server_ = std::make_unique<Server>(*serverTransport_, config);
    server_->SetPayloadCallback([this](int, std::span<const std::uint8_t>) { ++serverReceived_; });
    server_->Start(serverTransport_->LocalAddress(), 64);
    const Address serverAddress = serverTransport_->LocalAddress();
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    for (std::size_t i = 0; i < clientTransports_.size(); ++i) {
      clients_.push_back(std::make_unique<Client>(*clientTransports_[i]));
      clients_.back()->SetPayloadCallback(
          [this](std::span<const std::uint8_t>) { ++clientsReceived_; });
      ConnectTokenParams p;
      p.protocolId = kProtocol;
      p.createTimestamp = now;
      p.expireTimestamp = now + 3600;
      p.timeoutSeconds = 30;
      p.serverAddresses = std::span(&serverAddress, 1);
      p.clientId = i + 1;
      p.privateKey = kKey;
      clients_.back()->Connect(*GenerateConnectToken(p), time_);
    }
    for (int i = 0; i < 600 && server_->ConnectedClientCount() < 64; ++i) Tick(0, false);
  }

  bool AllConnected() const { return server_->ConnectedClientCount() == 64; }

  // Payloads sent and received since the clients connected, each way.
  std::uint64_t ClientsSent() const { return clientsSent_; }
  std::uint64_t ServerReceived() const { return serverReceived_; }
  std::uint64_t ServerSent() const { return serverSent_; }
  std::uint64_t ClientsReceived() const { return clientsReceived_; }

  // One 60 Hz tick; returns the server's CPU seconds in it.
  double Tick(std::size_t payloadBytes, bool serverReplies) {
    const std::vector<std::uint8_t> payload(std::max<std::size_t>(payloadBytes, 1), 0x42);
    time_ += 1.0 / 60.0;
    if (payloadBytes > 0) {
      for (auto& c : clients_) clientsSent_ += c->SendPayload(payload) == SendResult::Sent ? 1 : 0;
    }
    if (network_ != nullptr) network_->SetTime(time_);
    const double start = ThreadCpuSeconds();
    server_->Update(time_);
    if (serverReplies) {
      for (int i = 0; i < 64; ++i) {
        serverSent_ += server_->SendPayload(i, payload) == SendResult::Sent ? 1 : 0;
      }
    }
    const double spent = ThreadCpuSeconds() - start;
    for (auto& c : clients_) c->Update(time_);
    return spent;
  }

 private:
  SimulatedNetwork* network_;
  std::unique_ptr<Transport> serverTransport_;
  std::vector<std::unique_ptr<Transport>> clientTransports_;
  std::unique_ptr<Server> server_;
  std::vector<std::unique_ptr<Client>> clients_;
  double time_ = 0.0;
  std::uint64_t clientsSent_ = 0;
  std::uint64_t serverReceived_ = 0;
  std::uint64_t serverSent_ = 0;
  std::uint64_t clientsReceived_ = 0;
};

void RunLoad(benchmark::State& state, ServerLoad& load) {
  if (!load.AllConnected()) {
    state.SkipWithError("clients did not connect");
    return;
  }
  const auto payloadBytes = static_cast<std::size_t>(state.range(0));
  const bool replies = state.range(1) != 0;
  for (auto _ : state) {
    double cpu = 0.0;
    for (int tick = 0; tick < 60; ++tick) cpu += load.Tick(payloadBytes, replies);
    state.SetIterationTime(cpu);
  }
  // Every payload went out and arrived, each way; the last tick's replies are read one tick later.
  load.Tick(0, false);
  const auto expected = static_cast<std::uint64_t>(state.iterations()) * 60 * 64;
  if (load.ClientsSent() != expected || load.ServerReceived() != expected ||
      load.ServerSent() != (replies ? expected : 0) ||
      load.ClientsReceived() != load.ServerSent()) {
    const std::string counts = "payloads: clients sent " + std::to_string(load.ClientsSent()) +
                               ", server got " + std::to_string(load.ServerReceived()) +
                               ", server sent " + std::to_string(load.ServerSent()) +
                               ", clients got " + std::to_string(load.ClientsReceived()) + " of " +
                               std::to_string(expected);
    state.SkipWithError(counts.c_str());
  }
}

void BM_ServerLoad64Simulated(benchmark::State& state) {
  SimulatedNetwork network(1, 1 << 14);
  std::vector<std::unique_ptr<Transport>> clients;
  for (int i = 0; i < 64; ++i) {
    clients.push_back(
        network.CreateEndpoint(Address::IPv4(10, 0, 1, static_cast<std::uint8_t>(i + 1), 50000)));
  }
  ServerLoad load(std::move(clients), network.CreateEndpoint(Address::IPv4(10, 0, 0, 1, 40000)),
                  &network);
  RunLoad(state, load);
}
BENCHMARK(BM_ServerLoad64Simulated)
    ->Args({200, 0})
    ->Args({200, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ServerLoad64Loopback(benchmark::State& state) {
  std::string error;
  auto server = UdpTransport::Open(*Address::Parse("127.0.0.1:0"), &error);
  std::vector<std::unique_ptr<Transport>> clients;
  for (int i = 0; i < 64 && server; ++i) {
    auto c = UdpTransport::Open(*Address::Parse("127.0.0.1:0"), &error);
    if (!c) break;
    clients.push_back(std::move(c));
  }
  if (!server || clients.size() != 64) {
    state.SkipWithError(("loopback sockets: " + error).c_str());
    return;
  }
  ServerLoad load(std::move(clients), std::move(server), nullptr);
  RunLoad(state, load);
}
BENCHMARK(BM_ServerLoad64Loopback)
    ->Args({200, 0})
    ->Args({200, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A transport that presents another address as its own: the server socket bound to every
// address, named by the loopback address the clients write to.
class NamedTransport final : public Transport {
 public:
  NamedTransport(std::unique_ptr<Transport> inner, Address name)
      : inner_(std::move(inner)), name_(name) {}
  bool SendTo(const Address& to, std::span<const std::uint8_t> datagram) override {
    return inner_->SendTo(to, datagram);
  }
  std::optional<std::size_t> ReceiveFrom(Address& from, std::span<std::uint8_t> buffer) override {
    return inner_->ReceiveFrom(from, buffer);
  }
  Address LocalAddress() const override { return name_; }

 private:
  std::unique_ptr<Transport> inner_;
  Address name_;
};

// As BM_ServerLoad64Loopback, with the server socket as the local server opens it when bound to
// every address: each answer goes out from the address its client wrote to.
void BM_ServerLoad64LoopbackAnyAddress(benchmark::State& state) {
  std::string error;
  UdpOptions options;
  options.replyFromReachedAddress = true;
  auto bound = UdpTransport::Open(*Address::Parse("0.0.0.0:0"), &error, options);
  std::vector<std::unique_ptr<Transport>> clients;
  for (int i = 0; i < 64 && bound; ++i) {
    auto c = UdpTransport::Open(*Address::Parse("127.0.0.1:0"), &error);
    if (!c) break;
    clients.push_back(std::move(c));
  }
  if (!bound || clients.size() != 64) {
    state.SkipWithError(("loopback sockets: " + error).c_str());
    return;
  }
  const Address name = Address::IPv4(127, 0, 0, 1, bound->LocalAddress().port);
  auto server = std::make_unique<NamedTransport>(std::move(bound), name);
  ServerLoad load(std::move(clients), std::move(server), nullptr);
  RunLoad(state, load);
}
BENCHMARK(BM_ServerLoad64LoopbackAnyAddress)
    ->Args({200, 0})
    ->Args({200, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
