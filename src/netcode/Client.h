// The netcode.io client the game ships. It owns no thread: the caller ticks it with Update(time)
// (seconds, any base, never decreasing) and every callback runs inside Update, on the caller's
// thread. Not thread-safe; the channel serialises calls under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "netcode/ClientState.h"
#include "netcode/ConnectToken.h"
#include "netcode/Constants.h"
#include "netcode/DropLog.h"
#include "netcode/PacketType.h"
#include "netcode/ReplayProtection.h"

namespace netcode {

class Transport;

struct ClientConfig {
  // Datagrams read per Update at most, so a flood cannot stall sending and time us out.
  int maxReceivesPerUpdate = 256;
};

class Client {
 public:
  using StateCallback = std::function<void(ClientState previous, ClientState current)>;
  using PayloadCallback = std::function<void(std::span<const std::uint8_t> payload)>;

  explicit Client(Transport& transport, const ClientConfig& config = {});
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void SetStateCallback(StateCallback callback) { onState_ = std::move(callback); }
  // The payload span is valid only during the call.
  void SetPayloadCallback(PayloadCallback callback) { onPayload_ = std::move(callback); }

  // Starts connecting with a 2048-byte token at `time`; disconnects first when not in state 0
  // or an error state. An unreadable token gives InvalidConnectToken. Returns the new state; the
  // state callback for it runs in the next Update.
  ClientState Connect(std::span<const std::uint8_t> token, double time);
  // Reads pending datagrams (bounded), checks timeouts and token expiry, sends what is due.
  void Update(double time);
  // One payload (1..1100 bytes) to the server, sent at once; only in state Connected.
  SendResult SendPayload(std::span<const std::uint8_t> payload);
  // Tells the server with 10 disconnect packets (when it knows us) and goes to Disconnected.
  void Disconnect();

  ClientState State() const { return state_; }
  bool Connected() const { return state_ == ClientState::Connected; }
  // Slot and slot count the server assigned (valid once connected).
  int ClientIndex() const { return clientIndex_; }
  int MaxClients() const { return maxClients_; }
  // The server address currently being tried or connected to.
  const Address& ServerAddress() const { return serverAddress_; }
  std::uint64_t NextSequence() const { return sequence_; }
  DropLog& Drops() { return drops_; }
  const DropLog& Drops() const { return drops_; }

 private:
  void SetState(ClientState state);
  void StartAddress(int index);
  void ReceivePackets();
  void HandleDatagram(const Address& from, std::span<std::uint8_t> datagram);
  void CheckTimeouts();
  void SendPackets();
  bool SendEncrypted(PacketType type, std::span<const std::uint8_t> body);
  void Drop(DropReason reason) { drops_.Drop(reason, time_); }

  Transport& transport_;
  ClientConfig config_;
  StateCallback onState_;
  PayloadCallback onPayload_;
  DropLog drops_{"netcode client"};

  ClientState state_ = ClientState::Disconnected;
  // State changes made outside Update, raised at the start of the next one (oldest first).
  std::array<std::pair<ClientState, ClientState>, 8> pending_{};
  int pendingCount_ = 0;
  bool inUpdate_ = false;

  ConnectToken token_;
  int serverIndex_ = 0;
  Address serverAddress_;
  double time_ = 0.0;
  double connectStartTime_ = 0.0;
  double lastSendTime_ = 0.0;
  double lastReceiveTime_ = 0.0;
  // Never reset, not even by Connect: a token reused for a second attempt keeps its keys, and a
  // sequence sent twice under one key would reuse a nonce.
  std::uint64_t sequence_ = 0;
  std::uint64_t challengeSequence_ = 0;
  std::array<std::uint8_t, kChallengeTokenBytes> challengeToken_{};
  int clientIndex_ = 0;
  int maxClients_ = 0;
  ReplayProtection replay_;
  std::array<std::uint8_t, kReceiveBufferBytes> receiveBuffer_{};
  std::array<std::uint8_t, kMaxPacketBytes> sendBuffer_{};
};

}  // namespace netcode
