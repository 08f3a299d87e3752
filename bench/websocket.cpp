// Loopback cost of the WebSocket transport: one client and one echo server polled on the
// benchmark thread, as the game's main thread and the local router would poll them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/WebSocketClient.h"
#include "net/WebSocketListener.h"
#include "server/WebSocketServer.h"

namespace {

class EchoServer : public server::WebSocketServerListener {
 public:
  explicit EchoServer(server::WebSocketServer& server) : server_(server) {}
  void OnConnected(server::ConnectionId, std::string_view, std::string_view) override {
    ++connected;
  }
  void OnMessage(server::ConnectionId connection, std::span<const std::uint8_t> bytes) override {
    server_.Send(connection, bytes);
  }
  void OnClosed(server::ConnectionId, std::uint16_t, std::string_view) override {}
  int connected = 0;

 private:
  server::WebSocketServer& server_;
};

class Counter : public net::WebSocketListener {
 public:
  void OnWebSocketOpen(net::WebSocketClient&) override { open = true; }
  void OnWebSocketError(net::WebSocketClient&, std::string_view) override { failed = true; }
  void OnWebSocketClosed(net::WebSocketClient&, std::uint16_t, std::string_view) override {
    failed = true;
  }
  void OnWebSocketMessage(net::WebSocketClient&, std::span<const std::uint8_t> bytes) override {
    ++messages;
    bytesReceived += bytes.size();
  }
  bool open = false;
  bool failed = false;
  std::size_t messages = 0;
  std::size_t bytesReceived = 0;
};

// A connected client and echo server.
struct Loopback {
  Loopback() : echo(server) {
    std::string error;
    if (!server.Start(error)) throw std::runtime_error(error);
    client.Open("ws://127.0.0.1:" + std::to_string(server.Port()) + "/ws");
    while (!counter.open || echo.connected == 0) {
      if (counter.failed) throw std::runtime_error("the loopback connection failed");
      Pump();
    }
  }
  void Pump() {
    server.Poll(echo);
    client.Poll(counter);
  }

  server::WebSocketServer server;
  EchoServer echo;
  net::WebSocketClient client;
  Counter counter;
};

// One message out and back, both ends polled in a spin: the latency a request to the local
// router sees on top of its handling.
void BM_EchoRoundTrip(benchmark::State& state) {
  Loopback loop;
  std::vector<std::uint8_t> message(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    std::size_t target = loop.counter.messages + 1;
    loop.client.Send(message);
    while (loop.counter.messages < target && !loop.counter.failed) loop.Pump();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_EchoRoundTrip)->Arg(64)->Arg(1024)->Arg(64 * 1024)->UseRealTime();

// A burst of 1 KiB messages echoed back: how fast the queues and worker threads move data.
void BM_EchoBurst(benchmark::State& state) {
  Loopback loop;
  constexpr int kBurst = 128;
  std::vector<std::uint8_t> message(1024, 0xA5);
  for (auto _ : state) {
    std::size_t target = loop.counter.messages + kBurst;
    for (int i = 0; i < kBurst; ++i) loop.client.Send(message);
    while (loop.counter.messages < target && !loop.counter.failed) loop.Pump();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBurst);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBurst * 1024 * 2);
}
BENCHMARK(BM_EchoBurst)->UseRealTime();

}  // namespace
