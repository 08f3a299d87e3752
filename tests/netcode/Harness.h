// A server and any number of clients on one SimulatedNetwork, driven by a manual clock at 60 Hz.
// Records every state change and payload so tests can assert on them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace netcode::test {

// Passes datagrams through and, while `recording`, keeps a copy of each in order.
class RecordingTransport final : public Transport {
 public:
  // The bytes are an owned copy, so an entry stays valid after the caller reuses its buffer.
  struct Datagram {
    bool sent;  // false: received
    Address peer;
    std::vector<std::uint8_t> bytes;
  };
  explicit RecordingTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}
  bool SendTo(const Address& to, std::span<const std::uint8_t> datagram) override {
    // Logged before forwarding, so a datagram that the inner transport fails to send is in the log
    // too.
    if (recording) log.push_back({true, to, {datagram.begin(), datagram.end()}});
    return inner_->SendTo(to, datagram);
  }
  std::optional<std::size_t> ReceiveFrom(Address& from, std::span<std::uint8_t> buffer) override {
    auto size = inner_->ReceiveFrom(from, buffer);
    // An empty poll leaves no entry. Only the first *size bytes of the buffer belong to the
    // datagram.
    if (size && recording)
      log.push_back({false, from, {buffer.begin(), buffer.begin() + static_cast<long>(*size)}});
    return size;
  }
  Address LocalAddress() const override { return inner_->LocalAddress(); }

  bool recording = false;
  std::vector<Datagram> log;

 private:
  std::unique_ptr<Transport> inner_;
};

// The client works through *transport, so the member order matters: members are destroyed in
// reverse, which ends the client before its transport.
struct TestClient {
  std::unique_ptr<RecordingTransport> transport;
  std::unique_ptr<Client> client;
  std::vector<ClientState> states;  // every state raised by the callback, in order
  std::vector<std::vector<std::uint8_t>> payloads;
};

// What a test token varies; everything else is fixed.
struct TokenOptions {
  std::uint64_t clientId = 1;
  std::int32_t timeoutSeconds = 5;
  // Added to the creation time: a token made at harness time 0 expires at 1800000030.
  std::uint64_t lifetimeSeconds = 30;
  std::vector<Address> servers{};  // empty: this harness's server
  UserData userData{};
};

class Harness {
 public:
  static constexpr std::uint64_t kUnixStart = 1800000000;
  static constexpr double kStep = 1.0 / 60.0;

  // ServerConfigFor receives `this` while the harness is still being built. That works because it
  // only stores the pointer, and time_, which UnixNow reads, is declared before server_ and so
  // already initialised.
  explicit Harness(std::uint64_t seed = 1, int maxClients = 8)
      : network_(seed),
        serverAddress_(Address::IPv4(10, 0, 0, 1, 40000)),
        serverTransport_(
            std::make_unique<RecordingTransport>(network_.CreateEndpoint(serverAddress_))),
        server_(*serverTransport_, ServerConfigFor(this)) {
    server_.Start(serverAddress_, maxClients);
    // Only the sink is removed; the drop counters go on counting, and tests compare them.
    server_.Drops().SetSink(nullptr);
    server_.SetPayloadCallback([this](int index, std::span<const std::uint8_t> p) {
      serverPayloads_.push_back({index, std::vector(p.begin(), p.end())});
    });
    server_.SetClientConnectedCallback([this](int index) { connects_.push_back(index); });
    server_.SetClientDisconnectedCallback([this](int index) { disconnects_.push_back(index); });
  }

  SimulatedNetwork& Network() { return network_; }
  Server& GetServer() { return server_; }
  RecordingTransport& ServerTransport() { return *serverTransport_; }
  const Address& ServerAddress() const { return serverAddress_; }
  double Time() const { return time_; }
  // Truncates to whole seconds: at time_ 1.99 the result is 1800000001.
  std::uint64_t UnixNow() const { return kUnixStart + static_cast<std::uint64_t>(time_); }

  // Takes the options by value so the default server can be added without changing the caller's
  // copy. The result is dereferenced unchecked, so the options must describe a token that can be
  // generated.
  ConnectTokenBytes Token(TokenOptions options) const {
    if (options.servers.empty()) options.servers.push_back(serverAddress_);
    ConnectTokenParams p;
    p.protocolId = kProtocolId;
    p.createTimestamp = UnixNow();
    p.expireTimestamp = UnixNow() + options.lifetimeSeconds;
    p.timeoutSeconds = options.timeoutSeconds;
    p.serverAddresses = options.servers;
    p.clientId = options.clientId;
    p.userData = options.userData;
    p.privateKey = kPrivateKey;
    return *GenerateConnectToken(p);
  }

  TestClient& AddClient() {
    auto c = std::make_unique<TestClient>();
    const auto n = static_cast<std::uint8_t>(clients_.size() + 1);
    c->transport = std::make_unique<RecordingTransport>(
        network_.CreateEndpoint(Address::IPv4(10, 0, 1, n, 50000)));
    c->client = std::make_unique<Client>(*c->transport);
    c->client->Drops().SetSink(nullptr);
    // The callbacks need a pointer that survives the move of `c` below. The TestClient stays where
    // it is on the heap, so this pointer and the returned reference hold even when clients_ grows.
    TestClient* raw = c.get();
    c->client->SetStateCallback(
        [raw](ClientState, ClientState now) { raw->states.push_back(now); });
    c->client->SetPayloadCallback(
        [raw](std::span<const std::uint8_t> p) { raw->payloads.emplace_back(p.begin(), p.end()); });
    clients_.push_back(std::move(c));
    return *clients_.back();
  }

  // One 60 Hz tick of everything (the server only while `serverRunning`).
  void Step() {
    // The clock moves first, then the server runs, then the clients. Without latency, a server's
    // answer reaches a client in the same step, while what a client sends during its update waits
    // for the server's next step.
    time_ += kStep;
    network_.SetTime(time_);
    if (serverTicking) server_.Update(time_);
    for (auto& c : clients_) {
      // A test may reset a client and keep stepping the rest.
      if (c->client) c->client->Update(time_);
    }
  }
  void Run(double seconds) {
    const double end = time_ + seconds;
    while (time_ < end) Step();
  }
  // Steps until `done` holds or `seconds` pass; true when it held.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) {
    // The condition is tested before the first step and once more after the last, so an already
    // true condition costs no time.
    const double end = time_ + seconds;
    while (time_ < end) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  // Waits up to 10 simulated seconds. A refused client makes this return false only after that
  // whole wait.
  bool Connect(TestClient& c, TokenOptions options = {}) {
    const auto token = Token(std::move(options));
    c.client->Connect(token, time_);
    return RunUntil([&] { return c.client->State() == ClientState::Connected; });
  }

  // When false the server stands still while time, network and clients go on.
  bool serverTicking = true;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> serverPayloads_;
  std::vector<int> connects_;
  std::vector<int> disconnects_;

 private:
  static ServerConfig ServerConfigFor(Harness* self) {
    ServerConfig config;
    config.protocolId = kProtocolId;
    config.privateKey = kPrivateKey;
    // Reads the harness clock at each call, so the server's Unix time follows time_.
    config.unixTime = [self] { return self->UnixNow(); };
    return config;
  }

  // Declaration order is also lifetime order: clients_ is destroyed first, then the server, its
  // transport and last the network their endpoints came from.
  SimulatedNetwork network_;
  double time_ = 0.0;
  Address serverAddress_;
  std::unique_ptr<RecordingTransport> serverTransport_;
  Server server_;
  std::vector<std::unique_ptr<TestClient>> clients_;
};

}  // namespace netcode::test
