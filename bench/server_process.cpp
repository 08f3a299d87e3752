// The real server's cost: the skarvel-server program started as its own process, played against
// over loopback by scripted clients that do what the game client does (router account and
// new-game request over WebSocket, then netcode.io over UDP: join, and an InputState every
// 1/60 s resending what the server has not confirmed). Rooms of 10: 4 scripted players and 6
// bots each. Measured: the server process's CPU seconds per second of play (all its threads;
// the clients run in this process and are not counted), for 0 (idle), 1, 10 and 50 rooms.
// Run: scripts/bench server_process (SKARVEL_SERVER_PROGRAM=path measures another build).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/Network.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketListener.h"
#include "netcode/UdpTransport.h"
#include "schema/AlignedBytes.h"
#include "schema/Packets_generated.h"
#include "tests/server/ScriptedClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using UDPPackets::GameUDPEndpoints;

constexpr int kPlayersPerRoom = 4;
constexpr int kBotsPerRoom = 6;
constexpr double kPlaySeconds = 3.0;

double Seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// CPU seconds a process has used, all threads (from /proc, in nanoseconds per thread).
double ProcessCpuSeconds(pid_t pid) {
  // Sums the first number of each live thread's schedstat, its nanoseconds on a CPU. A thread that
  // ends between the listing and the read is skipped, and if the directory cannot be listed the
  // result is 0.
  double total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns * 1e-9;
  }
  return total;
}

// The skarvel-server program, stopped with SIGTERM when this goes.
class ServerProcess {
 public:
  // Returns only after the child has printed its first line or closed its output. Failures leave
  // routerUrl empty, so the caller must check Ok before using the server.
  explicit ServerProcess(int rooms) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      // One room more than needed, and never fewer than two: 0 gives 2, 50 gives 51.
      const std::string maxRooms = std::to_string(std::max(rooms, 1) + 1);
      // SKARVEL_SERVER_PROGRAM in the environment measures another build of the program.
      const char* program = std::getenv("SKARVEL_SERVER_PROGRAM");
      if (program == nullptr || *program == '\0') program = SKARVEL_SERVER_PROGRAM;
      execl(program, program, "--bots", std::to_string(kBotsPerRoom).c_str(), "--max-players",
            std::to_string(kPlayersPerRoom + kBotsPerRoom).c_str(), "--start-time", "1", "--seed",
            "7", "--max-rooms", maxRooms.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from
      // the parent; the parent then reads end of file and finds no URL.
      _exit(127);
    }
    // Without this the parent would hold a write end itself, and fgets would wait forever if the
    // child died before printing.
    close(out[1]);
    // "router ws://127.0.0.1:PORT/ws, game server udp port PORT"; the pipe stays open while the
    // program runs, so that it never writes into a closed one.
    in_ = fdopen(out[0], "r");
    FILE* in = in_;
    std::array<char, 256> line{};
    if (in != nullptr && std::fgets(line.data(), line.size(), in) != nullptr) {
      char url[200] = {};
      unsigned port = 0;
      // %199[^,] stops at the comma and leaves room in url for the terminating zero. Both fields
      // must match before either is stored.
      if (std::sscanf(line.data(), "router %199[^,], game server udp port %u", url, &port) == 2) {
        routerUrl = url;
        gamePort = static_cast<std::uint16_t>(port);
      }
    }
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      // waitpid blocks until the program is gone, so it leaves no zombie and does not overlap the
      // run for the next room count. The pipe is closed after that.
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (in_ != nullptr) std::fclose(in_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // pid_ is positive even when execl failed in the child, so the parsed URL is what shows that the
  // program came up.
  bool Ok() const { return pid_ > 0 && !routerUrl.empty(); }
  pid_t Pid() const { return pid_; }
  std::string routerUrl;
  std::uint16_t gamePort = 0;

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
};

// Collects a router connection's events.
class RouterEvents final : public net::WebSocketListener {
 public:
  void OnWebSocketOpen(net::WebSocketClient&) override { open = true; }
  void OnWebSocketError(net::WebSocketClient&, std::string_view) override { failed = true; }
  void OnWebSocketClosed(net::WebSocketClient&, std::uint16_t, std::string_view) override {
    // A close counts as a failure so that the waits in TokenFromRouter end at once instead of
    // running to the deadline.
    failed = true;
  }
  void OnWebSocketMessage(net::WebSocketClient&, std::span<const std::uint8_t> bytes) override {
    const auto* packet = aligned.Verify<Packets::Packet>(bytes);
    if (packet == nullptr || packet->Endpoint() == nullptr) return;
    const std::string endpoint = packet->Endpoint()->str();
    if (endpoint == "JA") joined = true;
    if (endpoint == "UG") known = true;
    if (endpoint == "NG" && packet->Payload() != nullptr) {
      const std::span<const std::uint8_t> payload(packet->Payload()->data(),
                                                  packet->Payload()->size());
      if (const auto* answer = payloadAligned.Verify<Packets::NewGameResponse>(payload);
          answer != nullptr && answer->ConnectToken() != nullptr) {
        // Copied out, so the token outlives the received message and the buffers it was verified
        // in.
        token.assign(answer->ConnectToken()->begin(), answer->ConnectToken()->end());
      }
    }
  }
  bool open = false, failed = false, joined = false, known = false;
  std::vector<std::uint8_t> token;
  skarvel::schema::AlignedBytes aligned;
  skarvel::schema::AlignedBytes payloadAligned;
};

// An account and a connect token from the router, as the client's start-up and Play get them.
std::optional<std::vector<std::uint8_t>> TokenFromRouter(const std::string& url, int i) {
  net::WebSocketClient socket;
  RouterEvents events;
  socket.Open(url);
  // One five-second limit for the whole exchange: the open and the JO, UG and NG steps share it,
  // and each waits for its answer before the next is sent.
  const auto until = Clock::now() + std::chrono::seconds(5);
  // flag must be a reference: Poll changes the member of events during the loop, and a copy would
  // never become true.
  const auto waitFor = [&](const bool& flag) {
    while (!flag && !events.failed && Clock::now() < until) {
      socket.Poll(events);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return flag;
  };
  if (!waitFor(events.open)) return std::nullopt;
  const std::string device = "bench-device-" + std::to_string(i);
  flatbuffers::FlatBufferBuilder join;
  join.Finish(Packets::CreateRouterJoinDirect(join, 0, "1.0.0", device.c_str(), ""));
  socket.Send(net::Network::CreatePacket("r", "JO", {join.GetBufferPointer(), join.GetSize()}, 0));
  if (!waitFor(events.joined)) return std::nullopt;
  flatbuffers::FlatBufferBuilder get;
  const std::string name = "P" + std::to_string(i);
  get.Finish(Packets::CreateUserGetDirect(get, name.c_str(), 0, "1.0.0", device.c_str()));
  socket.Send(net::Network::CreatePacket("u", "UG", {get.GetBufferPointer(), get.GetSize()}, 0));
  if (!waitFor(events.known)) return std::nullopt;
  flatbuffers::FlatBufferBuilder ng;
  ng.Finish(Packets::CreateNewGame(ng));
  socket.Send(net::Network::CreatePacket("u", "NG", {ng.GetBufferPointer(), ng.GetSize()}, 0));
  // The NG answer is recognised by a non-empty token, so an answer without one leaves this waiting
  // until a failure or the deadline.
  const auto tokenArrived = [&] {
    while (events.token.empty() && !events.failed && Clock::now() < until) {
      socket.Poll(events);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return !events.token.empty();
  };
  if (!tokenArrived()) return std::nullopt;
  socket.Close();
  return events.token;
}

struct Walker {
  std::unique_ptr<server::test::ScriptedClient> client;
  std::uint32_t confirmed = 0;
  std::uint32_t next = 0;
  int number = 0;
};

void SendInputs(Walker& w) {
  // An id is added only while fewer than 25 are unconfirmed. With confirmed = 40 and next = 43,
  // next becomes 44 and ids 40 to 43 are sent.
  if (w.next - w.confirmed < 25) ++w.next;
  flatbuffers::FlatBufferBuilder b(512);
  std::array<flatbuffers::Offset<UDPPackets::Vector2>, 25> inputs{};
  std::size_t n = 0;
  for (std::uint32_t id = w.confirmed; id < w.next && n < inputs.size(); ++id) {
    // Depends on id and number alone, so an input keeps its direction when resent. For number 7,
    // ids 0 to 89 give heading 7 and ids 90 to 179 wrap to 0.
    const float angle =
        static_cast<float>((id / 90 + static_cast<std::uint32_t>(w.number)) % 8) * 0.785f;
    inputs[n++] = UDPPackets::CreateVector2(b, std::cos(angle), std::sin(angle));
  }
  b.Finish(UDPPackets::CreateInputState(b, w.confirmed, b.CreateVector(inputs.data(), n)));
  w.client->Send(GameUDPEndpoints::InputState, b, false);
}

void BM_ServerProcess(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  // Declared before the walkers, so on every return the clients are destroyed first and the
  // program is stopped last.
  ServerProcess server(rooms);
  if (!server.Ok()) {
    state.SkipWithError("skarvel-server did not start");
    return;
  }
  std::deque<Walker> walkers;
  for (int i = 0; i < rooms * kPlayersPerRoom; ++i) {
    auto token = TokenFromRouter(server.routerUrl, i);
    if (!token) {
      state.SkipWithError("the router gave no connect token");
      return;
    }
    std::string error;
    // Port 0 lets the system pick a free port for each client.
    auto socket = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    if (!socket) {
      state.SkipWithError(error.c_str());
      return;
    }
    Walker& w = walkers.emplace_back();
    w.client = std::make_unique<server::test::ScriptedClient>(std::move(socket));
    w.client->SetKeep(false);
    w.client->SetOnMessage([&w](GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload) {
      static thread_local skarvel::schema::AlignedBytes align;
      if (endpoint == GameUDPEndpoints::JoinMatch) {
        if (const auto* ack = align.Verify<UDPPackets::JoinMatchAck>(payload)) {
          w.number = ack->PlayerIndex();
        }
      } else if (endpoint == GameUDPEndpoints::WorldState) {
        const auto* ws = align.Verify<UDPPackets::WorldState>(payload);
        if (ws != nullptr && ws->PlayerStates() != nullptr) {
          for (const auto* entry : *ws->PlayerStates()) {
            // Only the entry with this walker's number moves the start of its resend window; the
            // other players' entries are passed over.
            if (entry->PlayerIndex() == w.number) w.confirmed = entry->PredictionID();
          }
        }
      }
    });
    w.client->Connect(*token, Seconds());
  }

  // Connect and join, then one second for the rooms to start.
  const auto step = std::chrono::microseconds(16667);
  auto tick = Clock::now();
  const auto frame = [&](bool play) {
    for (auto& w : walkers) {
      if (play && w.number != 0) SendInputs(w);
      w.client->Update(Seconds());
    }
    // The deadline advances by a fixed step, not from the current time, so the frame's own work
    // does not stretch the period. After a late frame the sleep returns at once until the schedule
    // is caught up.
    tick += step;
    std::this_thread::sleep_until(tick);
  };
  std::vector<bool> joinSent(walkers.size(), false);
  // Each client joins as soon as it is connected, and joinSent keeps that to one join. With 0
  // rooms all stays true and the loop ends after one frame.
  for (const auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
    bool all = true;
    for (std::size_t i = 0; i < walkers.size(); ++i) {
      if (!joinSent[i] && walkers[i].client->Connected()) {
        walkers[i].client->SendJoin();
        joinSent[i] = true;
      }
      all = all && walkers[i].number != 0;
    }
    frame(false);
    if (all) break;
  }
  for (const auto& w : walkers) {
    if (w.number == 0) {
      state.SkipWithError("not every client joined");
      return;
    }
  }
  // About one second, matching --start-time 1, with inputs already flowing, so the measured play
  // starts under load.
  for (int i = 0; i < 60; ++i) frame(true);

  double cpu = 0, played = 0;
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds(server.Pid());
    const double before = Seconds();
    const int frames = static_cast<int>(kPlaySeconds * 60);
    for (int i = 0; i < frames; ++i) frame(true);
    cpu += ProcessCpuSeconds(server.Pid()) - cpuBefore;
    // Measured rather than taken as kPlaySeconds, because late frames lengthen the 180-frame
    // iteration.
    played += Seconds() - before;
  }
  // Average cores in use: 0.6 CPU seconds over 3 s of play gives 0.2. Summed over all threads, it
  // can pass 1.
  state.counters["server_cores"] = played > 0 ? cpu / played : 0;
  state.counters["rooms"] = rooms;
  state.counters["clients"] = static_cast<double>(walkers.size());
}
// One iteration is kPlaySeconds of play; Arg is the number of rooms (0: the idle server).
BENCHMARK(BM_ServerProcess)
    ->Arg(0)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
