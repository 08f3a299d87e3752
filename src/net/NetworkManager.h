#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "match/Singleton.h"
#include "net/RouterSocketListener.h"
#include "schema/AlignedBytes.h"

namespace net {

class RouterSocket;
class RouterSocketFactory;

// Owns the one WebSocket to the router: builds the address, opens the socket, joins the router,
// watches the router's heartbeat, and reconnects with a growing delay, switching between two
// ports on every third attempt. Main thread only; events, timers and sends all run there.
//
// Timers run on scaled game time (engine::Time), checked every frame: the heartbeat watchdog
// checks once when an attempt starts and then every 5 s, and gives the socket up on the fourth
// check without a heartbeat, i.e. 15 s after the start or 15-20 s after the last heartbeat.
class NetworkManager final : public Game::Singleton<NetworkManager>, private RouterSocketListener {
 public:
  enum class State : int { None = 0, Connect = 1, Connecting = 2, Connected = 3, Acked = 4 };

  static constexpr double kHeartbeatCheckSeconds = 5.0;
  static constexpr int kHeartbeatChecksAllowed = 2;
  static constexpr double kReconnectStepSeconds = 0.5;
  static constexpr double kReconnectMaxSeconds = 3.0;
  static constexpr const char* kCurrentPortKey = "currentPort";

  // Router host name, taken into m_Host when a manager is created.
  static std::string HostName;
  // True to speak TLS (wss://); the router settings decide it from the host and the address.
  static bool Secure;
  // Makes the sockets of managers created from now on; none: real WebSockets with default
  // options (RouterSettings::Apply sets one with the configured options).
  static std::shared_ptr<RouterSocketFactory> SocketFactory;

  // Values the next manager starts with in Port, AltPort and Path.
  static int DefaultPort;
  static int DefaultAltPort;
  static std::string DefaultPath;

  int Port = DefaultPort;
  int AltPort = DefaultAltPort;
  std::string Path = DefaultPath;

  NetworkManager();
  ~NetworkManager() override;
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  // Starts (again) connecting: port from the stored "currentPort" when it is Port or AltPort.
  void Connect();
  // Stops for good until the next Connect(): closes every socket and cancels every timer.
  void Reload();
  // Another router for the rest of the run (one on the local network): closes every socket,
  // takes the host, ports, path, TLS choice and socket factory applied since this manager was
  // made (RouterSettings::Apply) and connects to it.
  void Retarget();
  // Sends one finished envelope when the router has acknowledged the join and the socket is
  // open, or when `joinPacket` is set; otherwise drops it without notice.
  void SendMessageToRouter(std::span<const std::uint8_t> bytes, bool joinPacket = false);
  bool IsConnected() const;
  const std::string& GetHost() const { return m_Host; }

  // Delivers socket events, then runs the watchdog and reconnection timers that fell due.
  void Update() override;

  State GetState() const { return m_State; }
  int GetCurrentPort() const { return m_CurrentPort; }
  int GetReconnectCount() const { return reconnect; }
  // "ws://host:port/path" (or wss://) for the port in use.
  std::string BuildAddress() const;

 private:
  // A socket no longer current nor last: closed and waiting for its closed event, or a stranger
  // (replaced while still opening) that is closed when it opens or speaks.
  struct Retired {
    std::unique_ptr<RouterSocket> socket;
    double since = 0;
  };
  static constexpr std::size_t kMaxRetired = 8;
  static constexpr double kRetiredSeconds = 10.0;

  void OnInstanceDestroy() override { Shutdown(); }

  void OnWebSocketOpen(RouterSocket& socket) override;
  void OnWebSocketError(RouterSocket& socket, std::string_view error) override;
  void OnWebSocketClosed(RouterSocket& socket, int code, std::string_view reason) override;
  void OnWebSocketMessage(RouterSocket& socket, std::span<const std::uint8_t> bytes) override;

  void TryConnect();
  void Open();
  void Reconnect(bool hbmissed = false);
  void StartHeartbeatWatchdog();
  void StopHeartbeatWatchdog() { m_WatchdogRunning = false; }
  void CheckHeartbeat();
  void Shutdown();

  // Moves `socket` out of its slot into the retired list, closing it unless `stranger`.
  void Retire(std::unique_ptr<RouterSocket> socket, bool stranger);
  // Moves a retired socket to the graveyard, destroyed at the start of the next Tick (never
  // inside its own event delivery).
  void Bury(RouterSocket& socket);
  bool Owns(const RouterSocket* socket) const;
  static double Now();

  std::shared_ptr<RouterSocketFactory> m_Factory;
  std::unique_ptr<RouterSocket> m_CurrentSocket;
  std::unique_ptr<RouterSocket> m_LastSocket;
  std::string m_Host;
  bool m_Secure = false;
  int m_CurrentPort = 80;
  State m_State = State::None;
  int m_HeartbeatsMissed = 0;
  int reconnect = 0;
  bool destroyed = false;

  bool m_WatchdogRunning = false;
  double m_NextHeartbeatCheck = 0;
  bool m_AttemptPending = false;
  double m_AttemptAt = 0;
  std::vector<Retired> m_Retired;
  skarvel::schema::AlignedBytes m_Received;
  std::vector<std::unique_ptr<RouterSocket>> m_Graveyard;
};

}  // namespace net
