#include "server/LocalServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#include "discovery/Announcer.h"
#include "discovery/LanInterfaces.h"
#include "netcode/Crypto.h"
#include "netcode/Netcode.h"
#include "server/GameServer.h"
#include "server/Router.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "util/ThreadName.h"

namespace server {

namespace {

// The address a client on this machine reaches a server bound to `bind` at.
std::optional<netcode::Address> ReachableAddress(const std::string& bind, std::uint16_t port) {
  auto address = netcode::Address::Parse(bind);
  if (!address) return std::nullopt;
  const bool any = std::all_of(address->bytes.begin(), address->bytes.end(),
                               [](std::uint8_t b) { return b == 0; });
  if (any) {
    address =
        netcode::Address::Parse(address->type == netcode::AddressType::IPv6 ? "::1" : "127.0.0.1");
  }
  address->port = port;
  return address;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

LocalServer::LocalServer() = default;
LocalServer::~LocalServer() {
  Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void LocalServer::Wake() const {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

bool LocalServer::Start(const LocalServerConfig& config, std::string& error) {
  if (running_) {
    error = "already running";
    return false;
  }
  config_ = config;
  const auto path =
      config.stationFile.empty() ? skarvel::sim::AssetsDir() / "station.json" : config.stationFile;
  auto load = skarvel::sim::Station::LoadFile(path);
  if (!load.station) {
    error = "station: " + load.error;
    return false;
  }
  station_ = std::make_unique<skarvel::sim::Station>(std::move(*load.station));

  auto bind = netcode::Address::Parse(config.bindAddress);
  if (!bind) {
    error = "bind address: not an IPv4 or IPv6 literal";
    return false;
  }
  bind->port = config.gamePort;
  std::string socketError;
  // Bound to every address, answers go out from the one each client wrote to, as the client
  // expects.
  netcode::UdpOptions socketOptions;
  socketOptions.replyFromReachedAddress = true;
  transport_ = netcode::UdpTransport::Open(*bind, &socketError, socketOptions);
  if (!transport_) {
    error = "game port: " + socketError;
    return false;
  }
  gamePort_ = transport_->LocalAddress().port;
  auto reachable = ReachableAddress(config.bindAddress, gamePort_);
  std::optional<netcode::Address> publicAddress;
  if (!config.publicAddress.empty()) {
    publicAddress = netcode::Address::Parse(config.publicAddress);
    if (!publicAddress || !publicAddress->Valid()) {
      error = "public address: not an IPv4 or IPv6 literal with an optional port";
      Stop();
      return false;
    }
    if (publicAddress->port == 0) publicAddress->port = gamePort_;
    reachable = publicAddress;
  }

  GameServerConfig gameConfig;
  gameConfig.settings = config.settings;
  gameConfig.roomBots = config.bots;
  gameConfig.maxRooms = config.maxRooms;
  gameConfig.seed = config.seed;
  gameConfig.fillWithBots = config.fillWithBots;
  game_ = std::make_unique<GameServer>(*transport_, *station_, gameConfig);
  if (!reachable || !game_->Start(*reachable, error)) {
    Stop();
    return false;
  }
  RouterConfig routerConfig;
  routerConfig.address = config.bindAddress;
  routerConfig.port = config.routerPort;
  routerConfig.path = config.routerPath;
  routerConfig.minimumBuild = config.minimumBuild;
  routerConfig.accountsFile = config.accountsFile;
  routerConfig.accountIdleSeconds = config.accountIdleSeconds;
  std::uint64_t nameSeed = 0;
  if (config.seed) {
    nameSeed = *config.seed ^ 0x9E3779B97F4A7C15ull;
  } else {
    netcode::crypto::Initialize();
    std::array<std::uint8_t, sizeof(nameSeed)> bytes{};
    netcode::crypto::RandomBytes(bytes);
    std::memcpy(&nameSeed, bytes.data(), bytes.size());
  }
  routerConfig.publicAddress = publicAddress;
  if (config.ownThread) {
    if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    routerConfig.onEvent = [this] { Wake(); };
  }
  router_ = std::make_unique<Router>(*game_, routerConfig, nameSeed);
  if (!router_->Start(error)) {
    error = "router: " + error;
    Stop();
    return false;
  }
  routerPort_ = router_->Port();
  if (config.announcePort != 0) {
    const auto broadcast = discovery::BroadcastFor(config.bindAddress, discovery::ListInterfaces());
    announcer_ = std::make_unique<discovery::Announcer>();
    if (!broadcast ||
        !announcer_->Open(config.bindAddress, *broadcast, config.announcePort, error)) {
      if (!broadcast)
        error = "no IPv4 network with a broadcast address holds " + config.bindAddress;
      error = "announcements: " + error;
      Stop();
      return false;
    }
    nextAnnounce_ = 0.0;
    announced_ = 0;
  }
  running_ = true;
  const double now = Now();
  game_->Update(now);
  router_->Update(now);
  if (config.ownThread) {
    stop_ = false;
    passes_ = 0;
    thread_ = std::thread([this] {
      Utils::NameThisThread("skarvel-server");
      Loop();
    });
  }
  return true;
}

void LocalServer::Stop() {
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  announcer_.reset();
  router_.reset();
  game_.reset();
  transport_.reset();
  station_.reset();
  running_ = false;
}

std::string LocalServer::RouterUrl() const {
  const bool v6 = config_.bindAddress.find(':') != std::string::npos;
  const std::string host = v6 ? "[" + config_.bindAddress + "]" : config_.bindAddress;
  return "ws://" + host + ":" + std::to_string(routerPort_) + config_.routerPath;
}

void LocalServer::Tick(double time) {
  if (!running_) return;
  game_->Update(time);
  router_->Update(time);
  if (announcer_ && time >= nextAnnounce_) Announce(time);
}

void LocalServer::Announce(double time) {
  nextAnnounce_ = time + discovery::Announcer::kInterval;
  for (const auto& room : game_->Rooms()) {
    // A private room is reached only by its code, which is not broadcast.
    if (room->GetPhase() != Room::Phase::Lobby || room->IsPrivate()) continue;
    discovery::Announcement a;
    a.routerPort = routerPort_;
    a.players = room->PlayerCount();
    a.seats = room->Settings().maxPlayers;
    a.roomCode = room->Code();
    a.name = config_.announceName.substr(0, discovery::Announcement::kMaxNameLength);
    if (!discovery::Announcement::ValidName(a.name)) a.name.clear();
    if (announcer_->Send(a, time)) announced_.fetch_add(1, std::memory_order_relaxed);
  }
}

void LocalServer::Loop() {
  // A pass when a datagram or a router event arrives, else when the next timed work is due (the
  // rooms' 60 Hz steps while they run; about once a second when nothing does). Passes are at
  // least kMinGap apart (from the end of one to the start of the next): what arrives meanwhile
  // waits in the sockets and is handled together, so a busy server makes no more passes than a
  // loop that sleeps 2 ms between passes, while a lone request on a quiet one is answered at
  // once. Entries with a negative descriptor (no eventfd) are ignored by poll.
  constexpr double kMinGap = 0.002;
  std::array<pollfd, 2> waits{{{transport_->WaitHandle(), POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
  while (!stop_) {
    const double now = Now();
    Tick(now);
    passes_.fetch_add(1, std::memory_order_relaxed);
    const double earliest = Now() + kMinGap;
    double due = std::min(game_->NextUpdate(), router_->NextDue());
    if (announcer_) due = std::min(due, nextAnnounce_);
    const double next = std::max(earliest, due);
    std::this_thread::sleep_for(std::chrono::duration<double>(earliest - Now()));
    if (stop_) break;
    const double left = std::ceil((next - Now()) * 1000.0);
    const double longest = wakeFd_ < 0 ? 0.1 : config_.idleWakeSeconds;
    const int timeout = static_cast<int>(std::clamp(left, 0.0, longest * 1000.0));
    for (pollfd& wait : waits) wait.revents = 0;
    if (poll(waits.data(), waits.size(), timeout) > 0 && (waits[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    }
  }
  // Pending account changes are written here, on this thread, not by the caller of Stop.
  router_->Stop();
}

}  // namespace server
