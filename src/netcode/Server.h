// The netcode.io server of the local server and of our tests. Like the client it owns no thread:
// Update(time) reads (a bounded number of) datagrams, answers, sends keep-alives and drops silent
// clients; connect, disconnect and payload callbacks run on the caller's thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "netcode/Address.h"
#include "netcode/ClientState.h"
#include "netcode/Constants.h"
#include "netcode/DropLog.h"
#include "netcode/PacketType.h"
#include "netcode/ReplayProtection.h"

namespace netcode {

class Transport;
struct Packet;
struct PrivateConnectToken;

struct ServerConfig {
  std::uint64_t protocolId = 0;
  Key privateKey{};  // shared with the router that issues the tokens; never logged
  // Unix seconds now; connection requests and encryption mappings expire by it. Wall clock
  // when empty.
  std::function<std::uint64_t()> unixTime;
  // Datagrams read per Update at most, so a flood cannot stall keep-alives and time clients out.
  int maxReceivesPerUpdate = 1024;
};

class Server {
 public:
  using ClientCallback = std::function<void(int clientIndex)>;
  using PayloadCallback =
      std::function<void(int clientIndex, std::span<const std::uint8_t> payload)>;

  Server(Transport& transport, const ServerConfig& config);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts accepting clients whose tokens name `publicAddress`, with 1..kMaxClients slots.
  // A fresh random challenge key is drawn for every start. False on a bad slot count.
  bool Start(const Address& publicAddress, int maxClients);
  // Also accepts tokens that name `address`: another address this server is reached at (a
  // socket bound to a wildcard address serves every local address). At most
  // kMaxPublicAddresses are kept; past that the oldest extra one is forgotten. False for an
  // invalid address or when not running.
  bool AcceptAddress(const Address& address);
  static constexpr int kMaxPublicAddresses = 32;
  // Disconnects every client (10 disconnect packets each) and stops answering.
  void Stop();
  bool Running() const { return running_; }

  void Update(double time);

  // One payload (1..1100 bytes) to a connected client, sent at once. Until the client has
  // confirmed its slot, each payload is preceded by a keep-alive.
  SendResult SendPayload(int clientIndex, std::span<const std::uint8_t> payload);
  // Sends 10 disconnect packets, frees the slot and raises the disconnect callback.
  void DisconnectClient(int clientIndex);

  void SetClientConnectedCallback(ClientCallback callback) { onConnect_ = std::move(callback); }
  void SetClientDisconnectedCallback(ClientCallback callback) {
    onDisconnect_ = std::move(callback);
  }
  // The payload span is valid only during the call.
  void SetPayloadCallback(PayloadCallback callback) { onPayload_ = std::move(callback); }

  int MaxClients() const { return maxClients_; }
  int ConnectedClientCount() const;
  bool ClientConnected(int clientIndex) const;
  bool ClientConfirmed(int clientIndex) const;
  // Identity the router put in the client's token. Only meaningful while connected.
  std::uint64_t ClientId(int clientIndex) const;
  const UserData& ClientUserData(int clientIndex) const;
  const Address& ClientAddress(int clientIndex) const;
  const Address& PublicAddress() const { return publicAddress_; }
  // True when tokens naming `address` are accepted.
  bool AcceptsAddress(const Address& address) const;
  DropLog& Drops() { return drops_; }
  const DropLog& Drops() const { return drops_; }

 private:
  struct Slot {
    bool connected = false;
    bool confirmed = false;
    std::uint64_t clientId = 0;
    Address address;
    Key sendKey{};     // server to client
    Key receiveKey{};  // client to server
    UserData userData{};
    std::int32_t timeoutSeconds = 0;
    double lastSendTime = 0.0;
    double lastReceiveTime = 0.0;
    std::uint64_t sequence = 0;
    ReplayProtection replay;
  };
  // Keys for an address that sent a valid request, until it connects, goes silent or expires.
  struct Mapping {
    bool used = false;
    Address address;
    Key sendKey{};
    Key receiveKey{};
    std::int32_t timeoutSeconds = 0;
    double lastAccessTime = 0.0;
    std::uint64_t expireTimestamp = 0;
  };
  // Which address first used a token (by the private part's tag), so a copy of it sent from a
  // second address is ignored.
  struct TokenUse {
    bool used = false;
    std::array<std::uint8_t, kMacBytes> mac{};
    Address address;
    double time = 0.0;
  };

  // A slot's address and key kept for a second after it was freed: the rest of a client's
  // disconnect burst still arrives then and is expected, not a stranger's traffic.
  struct Freed {
    bool used = false;
    Address address;
    Key receiveKey{};
    double time = 0.0;
  };
  static constexpr double kFreedSlotSeconds = 1.0;

  std::uint64_t UnixNow() const;
  bool IsLateDisconnect(const Address& from, std::span<std::uint8_t> datagram);
  void HandleDatagram(const Address& from, std::span<std::uint8_t> datagram);
  void HandleRequest(const Address& from, const Packet& packet, std::size_t requestSize);
  void HandleResponse(const Address& from, Mapping& mapping, const Packet& packet,
                      std::size_t responseSize);
  void SendKeepAlives();
  void CheckTimeouts();
  bool SendToSlot(int index, PacketType type, std::span<const std::uint8_t> body);
  // Sends an encrypted reply to a not-yet-connected address, never larger than what it answers.
  void Reply(const Address& to, const Key& key, PacketType type, std::span<const std::uint8_t> body,
             std::size_t requestSize);
  void FreeSlot(int index, bool sendDisconnect);
  int FindSlot(const Address& address) const;
  int FindSlotByClientId(std::uint64_t clientId) const;
  Mapping* FindMapping(const Address& address);
  bool AddMapping(const Address& address, const PrivateConnectToken& token,
                  std::uint64_t expireTimestamp);
  void RemoveMapping(const Address& address);
  bool AcceptTokenUse(std::span<const std::uint8_t> mac, const Address& address);
  void Drop(DropReason reason) { drops_.Drop(reason, time_); }
  bool ValidIndex(int index) const { return index >= 0 && index < maxClients_; }

  Transport& transport_;
  ServerConfig config_;
  ClientCallback onConnect_;
  ClientCallback onDisconnect_;
  PayloadCallback onPayload_;
  DropLog drops_{"netcode server"};

  bool running_ = false;
  Address publicAddress_;
  std::vector<Address> extraAddresses_;  // AcceptAddress, oldest first
  int maxClients_ = 0;
  double time_ = 0.0;
  Key challengeKey_{};
  std::uint64_t challengeSequence_ = 0;
  // Nonces under a token's server-to-client key must never repeat. Packets to addresses without
  // a slot (challenge, denied) count with the top bit set, apart from every slot's sequence;
  // a new slot starts above every sequence a freed slot used, so a token that reconnects does
  // not start again at 0.
  static constexpr std::uint64_t kGlobalSequenceBit = std::uint64_t{1} << 63;
  std::uint64_t globalSequence_ = kGlobalSequenceBit;
  std::uint64_t slotSequenceFloor_ = 0;
  std::vector<Slot> slots_;
  std::vector<Freed> freed_;  // one per slot
  std::vector<Mapping> mappings_;
  std::vector<TokenUse> tokenUses_;
  std::array<std::uint8_t, kReceiveBufferBytes> receiveBuffer_{};
  std::array<std::uint8_t, kMaxPacketBytes> sendBuffer_{};
};

}  // namespace netcode
