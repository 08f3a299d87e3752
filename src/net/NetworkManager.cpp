/*
 * Keeps one router connection alive by moving a state from Connect through Connecting and
 * Connected to Acked, and back to Connect on an error or missed heartbeats. Update drives it all:
 * it polls the sockets, whose events call the OnWebSocket handlers, then runs the heartbeat
 * watchdog and any attempt that is due. A socket starts in the current slot, may move to the last
 * slot when given up, and leaves through the retired list and the graveyard. This staging matters
 * because handlers run inside a socket's own Poll, where destroying that socket would pull it from
 * under its caller.
 */
#include "net/NetworkManager.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Time.h"
#include "net/DropLog.h"
#include "net/Network.h"
#include "net/RouterSocket.h"
#include "net/RouterSocketFactory.h"
#include "net/WebSocketRouterSocketFactory.h"
#include "schema/Packets_generated.h"

namespace net {

std::string NetworkManager::HostName = "127.0.0.1";
// The host, security flag and factory are copied when the manager is made and again by Retarget,
// so changing these statics does not touch a running connection.
bool NetworkManager::Secure = false;
int NetworkManager::DefaultPort = 80;
int NetworkManager::DefaultAltPort = 80;
std::string NetworkManager::DefaultPath = "/ws";
std::shared_ptr<RouterSocketFactory> NetworkManager::SocketFactory;

NetworkManager::NetworkManager()
    : m_Factory(SocketFactory
                    ? SocketFactory
                    : std::make_shared<WebSocketRouterSocketFactory>(WebSocketClient::Options{})),
      m_Host(HostName),
      m_Secure(Secure) {}

NetworkManager::~NetworkManager() { Shutdown(); }

void NetworkManager::Connect() {
  destroyed = false;
  const int stored = engine::Prefs::Shared().GetInt(kCurrentPortKey, Port);
  // A stored port counts only while it is one of the two configured ones; a value left from other
  // settings falls back to Port.
  m_CurrentPort = (stored == Port || stored == AltPort) ? stored : Port;
  m_State = State::Connect;
  TryConnect();
}

std::string NetworkManager::BuildAddress() const {
  // An IPv6 address (the settings keep it without brackets) needs them in front of the port,
  // or the address cannot be read back.
  const bool bracket = m_Host.find(':') != std::string::npos && !m_Host.starts_with('[');
  return std::string(m_Secure ? "wss://" : "ws://") + (bracket ? "[" + m_Host + "]" : m_Host) +
         ":" + std::to_string(m_CurrentPort) + Path;
}

void NetworkManager::TryConnect() {
  // This also disarms a pending attempt that falls due after the state has moved on or after
  // Shutdown.
  if (destroyed || m_State != State::Connect) return;
  // A socket still in the current slot (Connect() while an attempt runs) is replaced; it is
  // closed as a stranger if it ever opens or speaks.
  if (m_CurrentSocket) Retire(std::move(m_CurrentSocket), true);
  m_CurrentSocket = m_Factory->Create(BuildAddress());
  m_State = State::Connecting;
  m_HeartbeatsMissed = 0;
  m_CurrentSocket->Open();
  StartHeartbeatWatchdog();
}

void NetworkManager::Open() {
  m_State = State::Connected;
  m_HeartbeatsMissed = 0;
  reconnect = 0;
  // Remembers the port that worked, so that the next Connect starts with it.
  engine::Prefs::Shared().SetInt(kCurrentPortKey, m_CurrentPort);
  engine::Log::Info("router: connected to %s", BuildAddress().c_str());
  Network::JoinRouter();
}

// Schedules the next attempt instead of making it, so it can be called from a socket handler. The
// first failure has n = 0 and no delay, the second waits one step, the third two, up to the
// maximum; Open and Reload set the count back.
void NetworkManager::Reconnect(bool /*hbmissed*/) {
  StopHeartbeatWatchdog();
  if (destroyed) return;
  m_State = State::Connect;
  const int n = reconnect;
  reconnect = n + 1;
  const double delay = std::min(n * kReconnectStepSeconds, kReconnectMaxSeconds);
  // The port changes on the 3rd, 6th, 9th failure and so on, so each port gets three attempts in a
  // row.
  if (reconnect % 3 == 0) m_CurrentPort = (m_CurrentPort == Port) ? AltPort : Port;
  m_AttemptPending = true;
  m_AttemptAt = Now() + delay;
}

void NetworkManager::StartHeartbeatWatchdog() {
  m_WatchdogRunning = true;
  CheckHeartbeat();
}

// Counts a check as missed in advance, and a received "HB" sets the count back to zero. The first
// call comes straight from StartHeartbeatWatchdog: with a limit of 2, a new socket goes from 0 to
// 1 at once, and if it stays silent the third timed check finds 3 and gives it up.
void NetworkManager::CheckHeartbeat() {
  if (m_HeartbeatsMissed > kHeartbeatChecksAllowed) {
    // Given up, but not closed: the socket may still open late or answer, and is adopted if
    // it opens before the next attempt does.
    engine::Log::Info("router: no heartbeat from %s, connecting again", BuildAddress().c_str());
    // The last slot holds a single given-up socket, so an older one is closed to make room.
    if (m_LastSocket) Retire(std::move(m_LastSocket), false);
    m_LastSocket = std::move(m_CurrentSocket);
    m_State = State::Connect;
    Reconnect(true);
    return;
  }
  ++m_HeartbeatsMissed;
  m_NextHeartbeatCheck = Now() + kHeartbeatCheckSeconds;
}

void NetworkManager::OnWebSocketOpen(RouterSocket& socket) {
  if (&socket == m_CurrentSocket.get()) {
    Open();
    return;
  }
  if (&socket == m_LastSocket.get()) {
    std::unique_ptr<RouterSocket> late = std::move(m_LastSocket);
    if (m_State == State::Connect || m_State == State::Connecting) {
      if (m_CurrentSocket) Retire(std::move(m_CurrentSocket), true);
      m_CurrentSocket = std::move(late);
      StartHeartbeatWatchdog();
      Open();
    } else {
      // The state is already past connecting, so the late socket is surplus.
      Retire(std::move(late), false);
    }
    return;
  }
  DropLog::Drop("router socket opened that is no longer in use");
  socket.Close();
}

void NetworkManager::OnWebSocketError(RouterSocket& socket, std::string_view /*error*/) {
  DropLog::Drop("router socket error");
  if (&socket == m_CurrentSocket.get()) {
    Retire(std::move(m_CurrentSocket), false);
    Reconnect(false);
  } else if (&socket == m_LastSocket.get()) {
    Retire(std::move(m_LastSocket), false);
  } else {
    socket.Close();
    // An errored socket need not wait for a closed event, so it goes to the graveyard now, and is
    // destroyed only at the next Update.
    Bury(socket);
  }
}

void NetworkManager::OnWebSocketClosed(RouterSocket& socket, int /*code*/,
                                       std::string_view /*reason*/) {
  // A socket closed by the router is left to the heartbeat watchdog; one that we closed
  // ourselves can now go.
  if (&socket != m_CurrentSocket.get() && &socket != m_LastSocket.get()) Bury(socket);
}

void NetworkManager::OnWebSocketMessage(RouterSocket& socket, std::span<const std::uint8_t> bytes) {
  if (&socket != m_CurrentSocket.get()) {
    DropLog::Drop("router message on a socket no longer in use");
    if (&socket == m_LastSocket.get()) {
      Retire(std::move(m_LastSocket), false);
    } else {
      socket.Close();
    }
    return;
  }
  const Packets::Packet* packet = Network::ReadPacket(bytes, m_Received);
  if (packet == nullptr) return;
  if (Network::IsRouterEndpoint(*packet, "HB")) m_HeartbeatsMissed = 0;
  // The state must change before OnMessage runs, or whatever the account manager sends in answer
  // to the acknowledgement would be dropped by SendMessageToRouter.
  if (Network::IsRouterEndpoint(*packet, "JA")) m_State = State::Acked;
  Network::OnMessage(*packet);
}

void NetworkManager::SendMessageToRouter(std::span<const std::uint8_t> bytes, bool joinPacket) {
  if (!m_CurrentSocket) return;
  if (joinPacket || IsConnected()) m_CurrentSocket->Send(bytes);
}

bool NetworkManager::IsConnected() const {
  return m_State == State::Acked && m_CurrentSocket && m_CurrentSocket->IsOpen();
}

// Leaves `destroyed` set, so nothing reconnects until Connect clears it.
void NetworkManager::Reload() {
  Shutdown();
  m_HeartbeatsMissed = 0;
  reconnect = 0;
}

void NetworkManager::Retarget() {
  Reload();
  m_Factory = SocketFactory
                  ? SocketFactory
                  : std::make_shared<WebSocketRouterSocketFactory>(WebSocketClient::Options{});
  m_Host = HostName;
  m_Secure = Secure;
  // The ports must be in place before Connect, which checks the stored port against them.
  Port = DefaultPort;
  AltPort = DefaultAltPort;
  Path = DefaultPath;
  Connect();
}

void NetworkManager::Shutdown() {
  destroyed = true;
  m_State = State::None;
  // Retired sockets are still owned and polled by later Update calls, which lets them finish
  // closing.
  if (m_CurrentSocket) Retire(std::move(m_CurrentSocket), false);
  if (m_LastSocket) Retire(std::move(m_LastSocket), false);
  StopHeartbeatWatchdog();
  m_AttemptPending = false;
}

double NetworkManager::Now() { return engine::Time::timeAsDouble(); }

void NetworkManager::Update() {
  // No socket is inside Poll at this point, so those buried during the previous Update can be
  // destroyed.
  m_Graveyard.clear();

  // Handlers may move sockets between slots or retire them while events are delivered; a
  // socket is only polled while it is still owned, and none is destroyed before the next Tick.
  std::vector<RouterSocket*> polled;
  polled.reserve(2 + m_Retired.size());
  if (m_CurrentSocket) polled.push_back(m_CurrentSocket.get());
  if (m_LastSocket) polled.push_back(m_LastSocket.get());
  for (const Retired& r : m_Retired) polled.push_back(r.socket.get());
  for (RouterSocket* socket : polled) {
    // A handler run for an earlier socket may have buried this one; its pointer is still valid,
    // but it should get no more events.
    if (Owns(socket)) socket->Poll(*this);
  }

  // The time limit catches sockets whose closed event does not come, and strangers that neither
  // open nor speak.
  for (auto it = m_Retired.begin(); it != m_Retired.end();) {
    if (Now() - it->since >= kRetiredSeconds) {
      it->socket->Close();
      m_Graveyard.push_back(std::move(it->socket));
      it = m_Retired.erase(it);
    } else {
      ++it;
    }
  }

  // The watchdog first: a socket it gives up is replaced in the same frame when the delay is 0.
  if (m_WatchdogRunning && Now() >= m_NextHeartbeatCheck) CheckHeartbeat();
  if (m_AttemptPending && Now() >= m_AttemptAt) {
    m_AttemptPending = false;
    TryConnect();
  }
}

// A stranger is left unclosed until it opens, speaks, fails or runs out of time. When the list is
// full the front entry, which is the oldest, is closed and buried first, so the list does not grow
// past kMaxRetired.
void NetworkManager::Retire(std::unique_ptr<RouterSocket> socket, bool stranger) {
  if (!stranger) socket->Close();
  if (m_Retired.size() >= kMaxRetired) {
    m_Retired.front().socket->Close();
    m_Graveyard.push_back(std::move(m_Retired.front().socket));
    m_Retired.erase(m_Retired.begin());
  }
  m_Retired.push_back({std::move(socket), Now()});
}

// Does nothing for a socket that is not in the retired list, so a repeated event for a buried
// socket is harmless.
void NetworkManager::Bury(RouterSocket& socket) {
  const auto it = std::find_if(m_Retired.begin(), m_Retired.end(),
                               [&](const Retired& r) { return r.socket.get() == &socket; });
  if (it == m_Retired.end()) return;
  m_Graveyard.push_back(std::move(it->socket));
  m_Retired.erase(it);
}

// Compares addresses without dereferencing the pointer. The graveyard does not count as owned.
bool NetworkManager::Owns(const RouterSocket* socket) const {
  if (socket == m_CurrentSocket.get() || socket == m_LastSocket.get()) return true;
  return std::any_of(m_Retired.begin(), m_Retired.end(),
                     [&](const Retired& r) { return r.socket.get() == socket; });
}

}  // namespace net
