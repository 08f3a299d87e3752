/*
 * Runs the accepting side of encrypted datagram connections: a fixed table of client slots driven
 * by Update, which drains the transport, then sends keep-alives and frees silent clients. A client
 * gets in by two steps: a valid request stores its keys in a mapping for its address and earns a
 * sealed challenge, and returning that challenge fills a slot. From then on the slot's own keys,
 * sequence and replay window serve the client until a disconnect, a timeout or Stop frees it.
 * Start must succeed before Update or a send does anything, and callbacks may stop the server from
 * inside Update.
 */
#include "netcode/Server.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "netcode/ByteReader.h"
#include "netcode/ByteWriter.h"
#include "netcode/ChallengeToken.h"
#include "netcode/Crypto.h"
#include "netcode/Packet.h"
#include "netcode/PrivateConnectToken.h"
#include "netcode/Transport.h"

namespace netcode {

namespace {

// Encryption mappings and token uses kept per slot: enough for clients that retry while others
// connect, bounded so that requests cannot grow them.
constexpr int kMappingsPerSlot = 4;
constexpr int kTokenUsesPerSlot = 8;

const UserData kNoUserData{};
const Address kNoAddress{};

}  // namespace

Server::Server(Transport& transport, const ServerConfig& config)
    : transport_(transport), config_(config) {
  config_.maxReceivesPerUpdate = std::max(config_.maxReceivesPerUpdate, 1);
  crypto::Initialize();
}

Server::~Server() {
  // Peers still hear the disconnect, but the owner, being torn down, hears nothing.
  onConnect_ = nullptr;
  onDisconnect_ = nullptr;
  onPayload_ = nullptr;
  Stop();
}

// False leaves a running server as it was. A restart disconnects the clients of the previous run
// and renews the challenge key, so challenges sealed earlier no longer open.
bool Server::Start(const Address& publicAddress, int maxClients) {
  if (maxClients < 1 || maxClients > kMaxClients || !publicAddress.Valid()) return false;
  if (running_) Stop();
  publicAddress_ = publicAddress;
  extraAddresses_.clear();
  maxClients_ = maxClients;
  challengeKey_ = crypto::RandomKey();
  challengeSequence_ = 0;
  // Replies and slot packets to one client share its key and use their sequence as nonce, so the
  // two counters start apart: this one at kGlobalSequenceBit, the slots' at 0.
  globalSequence_ = kGlobalSequenceBit;
  slotSequenceFloor_ = 0;
  slots_.assign(static_cast<std::size_t>(maxClients), Slot{});
  freed_.assign(static_cast<std::size_t>(maxClients), Freed{});
  // A server for 4 clients gets 16 mappings and 32 token uses.
  mappings_.assign(static_cast<std::size_t>(maxClients * kMappingsPerSlot), Mapping{});
  tokenUses_.assign(static_cast<std::size_t>(maxClients * kTokenUsesPerSlot), TokenUse{});
  running_ = true;
  return true;
}

void Server::Stop() {
  if (!running_) return;
  // Not running from here on, so a callback that calls Stop, DisconnectClient or SendPayload
  // while we free the slots finds nothing to do.
  running_ = false;
  for (int i = 0; i < maxClients_; ++i) {
    if (slots_[static_cast<std::size_t>(i)].connected) FreeSlot(i, true);
  }
  maxClients_ = 0;
  slots_.clear();
  freed_.clear();
  mappings_.clear();
  tokenUses_.clear();
}

// Call it after Start, which empties the extra list. A known address returns true without a second
// entry; when the list is full, the address added first makes room.
bool Server::AcceptAddress(const Address& address) {
  if (!running_ || !address.Valid()) return false;
  if (AcceptsAddress(address)) return true;
  if (extraAddresses_.size() >= static_cast<std::size_t>(kMaxPublicAddresses - 1)) {
    extraAddresses_.erase(extraAddresses_.begin());
  }
  extraAddresses_.push_back(address);
  return true;
}

bool Server::AcceptsAddress(const Address& address) const {
  return address == publicAddress_ || std::find(extraAddresses_.begin(), extraAddresses_.end(),
                                                address) != extraAddresses_.end();
}

// Token expiry is judged in Unix time, while timeouts use the time passed to Update; the two must
// not be mixed.
std::uint64_t Server::UnixNow() const {
  if (config_.unixTime) return config_.unixTime();
  return static_cast<std::uint64_t>(std::time(nullptr));
}

void Server::Update(double time) {
  if (!running_) return;
  time_ = time;
  for (int i = 0; i < config_.maxReceivesPerUpdate; ++i) {
    Address from;
    const auto size = transport_.ReceiveFrom(from, receiveBuffer_);
    if (!size) break;
    HandleDatagram(from, std::span(receiveBuffer_.data(), *size));
    if (!running_) return;  // a callback stopped us
  }
  SendKeepAlives();
  CheckTimeouts();
}

void Server::HandleDatagram(const Address& from, std::span<std::uint8_t> datagram) {
  ReadContext context;
  context.protocolId = config_.protocolId;
  context.allowedTypes = kServerAcceptedTypes;
  context.privateKey = &config_.privateKey;
  if (!datagram.empty() && (datagram[0] & 0x0f) == 0) context.currentUnixTime = UnixNow();
  // A connected address uses its slot's key and replay window; one still in the handshake uses its
  // mapping's key and no window. An address with neither has no key, so ReadPacket can accept
  // nothing but a request from it.
  const int slotIndex = FindSlot(from);
  Mapping* mapping = nullptr;
  if (slotIndex >= 0) {
    Slot& slot = slots_[static_cast<std::size_t>(slotIndex)];
    context.key = &slot.receiveKey;
    context.replay = &slot.replay;
  } else if ((mapping = FindMapping(from)) != nullptr) {
    context.key = &mapping->receiveKey;
  }
  // Freeing a slot also removes its mapping, so a repeated disconnect would find no key and be
  // counted as a drop from an unknown sender.
  if (slotIndex < 0 && mapping == nullptr && IsLateDisconnect(from, datagram)) return;
  Packet packet;
  DropReason reason{};
  if (!ReadPacket(datagram, context, packet, reason)) return Drop(reason);

  if (packet.type == PacketType::ConnectionRequest) {
    return HandleRequest(from, packet, datagram.size());
  }
  if (slotIndex < 0) {
    // Only a response may come from an address without a slot.
    if (packet.type != PacketType::ConnectionResponse || mapping == nullptr) {
      return Drop(DropReason::Unexpected);
    }
    mapping->lastAccessTime = time_;
    return HandleResponse(from, *mapping, packet, datagram.size());
  }

  Slot& slot = slots_[static_cast<std::size_t>(slotIndex)];
  switch (packet.type) {
    case PacketType::KeepAlive:
      slot.confirmed = true;
      slot.lastReceiveTime = time_;
      return;
    case PacketType::Payload:
      slot.confirmed = true;
      slot.lastReceiveTime = time_;
      // The body points into receiveBuffer_, which the next receive overwrites, so the callback
      // must copy what it wants to keep.
      if (onPayload_) onPayload_(slotIndex, packet.body);
      return;
    case PacketType::Disconnect:
      FreeSlot(slotIndex, false);
      return;
    default:
      // A response from a connected client: our keep-alive is on its way; ignore quietly.
      return;
  }
}

bool Server::IsLateDisconnect(const Address& from, std::span<std::uint8_t> datagram) {
  if (datagram.empty() || static_cast<PacketType>(datagram[0] & 0x0f) != PacketType::Disconnect) {
    return false;
  }
  for (const Freed& freed : freed_) {
    if (!freed.used || !(freed.address == from) || freed.time + kFreedSlotSeconds < time_) {
      continue;
    }
    // Only what the freed slot's key opens counts as its own; a copy is decrypted so the
    // original datagram stays intact for the ordinary path.
    std::array<std::uint8_t, kReceiveBufferBytes> copy{};
    const std::size_t size = std::min(datagram.size(), copy.size());
    std::copy_n(datagram.begin(), size, copy.begin());
    // No replay window is set, so further copies of the same disconnect are recognised too.
    ReadContext context;
    context.protocolId = config_.protocolId;
    context.allowedTypes = kServerAcceptedTypes;
    context.key = &freed.receiveKey;
    Packet packet;
    DropReason reason{};
    return ReadPacket(std::span(copy.data(), size), context, packet, reason) &&
           packet.type == PacketType::Disconnect;
  }
  return false;
}

// Answers a request without giving it a slot: the client's id and user data go into the challenge,
// while its keys stay here in a mapping. A client that resends its request from the same address
// passes the same checks and gets a fresh challenge.
void Server::HandleRequest(const Address& from, const Packet& packet, std::size_t requestSize) {
  PrivateConnectToken token;
  if (!PrivateConnectToken::Read(packet.body, token)) return Drop(DropReason::BadRequest);
  const bool named = std::any_of(
      token.serverAddresses.begin(), token.serverAddresses.begin() + token.numServerAddresses,
      [this](const Address& address) { return AcceptsAddress(address); });
  if (!named) return Drop(DropReason::BadRequest);
  // Requests still in flight from a client we just connected are expected: ignore quietly.
  if (FindSlot(from) >= 0) return;
  if (FindSlotByClientId(token.clientId) >= 0) return Drop(DropReason::Rejected);
  // Recorded before the full-server check, so a token denied for lack of room is still tied to the
  // address that first used it.
  if (!AcceptTokenUse(packet.tokenMac, from)) return Drop(DropReason::Rejected);
  if (ConnectedClientCount() == maxClients_) {
    Reply(from, token.serverToClientKey, PacketType::ConnectionDenied, {}, requestSize);
    return;
  }
  if (!AddMapping(from, token, packet.expireTimestamp)) return Drop(DropReason::Rejected);

  ChallengeToken challenge;
  challenge.clientId = token.clientId;
  challenge.userData = token.userData;
  std::array<std::uint8_t, kChallengeBodyBytes> body{};
  ByteWriter w(body);
  // The number travels next to the sealed token because HandleResponse needs the same one to open
  // it.
  w.U64(challengeSequence_);
  challenge.WriteEncrypted(std::span(body).subspan<8, kChallengeTokenBytes>(), challengeSequence_,
                           challengeKey_);
  ++challengeSequence_;
  Reply(from, token.serverToClientKey, PacketType::ConnectionChallenge, body, requestSize);
}

void Server::HandleResponse(const Address& from, Mapping& mapping, const Packet& packet,
                            std::size_t responseSize) {
  ByteReader r(packet.body);
  const std::uint64_t sequence = r.U64();
  const auto sealed = packet.body.subspan<8, kChallengeTokenBytes>();
  ChallengeToken challenge;
  if (!ChallengeToken::ReadEncrypted(sealed, sequence, challengeKey_, challenge)) {
    return Drop(DropReason::BadTag);
  }
  // Tested again after HandleRequest, because two requests with the same client id can both be
  // challenged before either is answered.
  if (FindSlotByClientId(challenge.clientId) >= 0) return Drop(DropReason::Rejected);
  auto free =
      std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.connected; });
  if (free == slots_.end()) {
    Reply(from, mapping.sendKey, PacketType::ConnectionDenied, {}, responseSize);
    return;
  }
  const int index = static_cast<int>(free - slots_.begin());
  Slot& slot = *free;
  slot = Slot{};
  slot.connected = true;
  slot.clientId = challenge.clientId;
  slot.userData = challenge.userData;
  slot.address = from;
  // Keys and timeout are copied because the mapping can expire while the slot lives on.
  slot.sendKey = mapping.sendKey;
  slot.receiveKey = mapping.receiveKey;
  slot.timeoutSeconds = mapping.timeoutSeconds;
  slot.lastReceiveTime = time_;
  // A client may return with the same token and thus the same keys; starting at the floor keeps
  // the new slot from reusing a nonce.
  slot.sequence = slotSequenceFloor_;
  std::array<std::uint8_t, kKeepAliveBodyBytes> body{};
  ByteWriter w(body);
  w.U32(static_cast<std::uint32_t>(index));
  w.U32(static_cast<std::uint32_t>(maxClients_));
  SendToSlot(index, PacketType::KeepAlive, body);
  // Runs last, when the slot is complete and its first keep-alive has been handed to the
  // transport, so the callback may already send payloads or disconnect the client.
  if (onConnect_) onConnect_(index);
}

void Server::Reply(const Address& to, const Key& key, PacketType type,
                   std::span<const std::uint8_t> body, std::size_t requestSize) {
  // The counter moves on even if the size check then withholds the packet. A denied packet has an
  // empty body, so it takes at most 1 + 8 + 16 = 25 bytes.
  const std::size_t size =
      WritePacket(type, globalSequence_++, body, config_.protocolId, key, sendBuffer_);
  // Never amplify: an answer larger than its request would make us a reflector.
  if (size > requestSize) return;
  transport_.SendTo(to, std::span(sendBuffer_.data(), size));
}

// Sets lastSendTime for whatever kind it sends, so payload traffic postpones the next keep-alive;
// a send the transport fails counts too.
bool Server::SendToSlot(int index, PacketType type, std::span<const std::uint8_t> body) {
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  const std::size_t size =
      WritePacket(type, slot.sequence++, body, config_.protocolId, slot.sendKey, sendBuffer_);
  slot.lastSendTime = time_;
  return transport_.SendTo(slot.address, std::span(sendBuffer_.data(), size));
}

SendResult Server::SendPayload(int clientIndex, std::span<const std::uint8_t> payload) {
  if (!running_ || !ClientConnected(clientIndex)) return SendResult::NotConnected;
  if (payload.empty()) return SendResult::PayloadEmpty;
  if (payload.size() > kMaxPayloadBytes) return SendResult::PayloadTooLarge;
  Slot& slot = slots_[static_cast<std::size_t>(clientIndex)];
  // Until a keep-alive or payload arrives from the client, the keep-alive that carries its index
  // may have been lost, so it is repeated ahead of each payload.
  if (!slot.confirmed) {
    std::array<std::uint8_t, kKeepAliveBodyBytes> body{};
    ByteWriter w(body);
    w.U32(static_cast<std::uint32_t>(clientIndex));
    w.U32(static_cast<std::uint32_t>(maxClients_));
    SendToSlot(clientIndex, PacketType::KeepAlive, body);
  }
  return SendToSlot(clientIndex, PacketType::Payload, payload) ? SendResult::Sent
                                                               : SendResult::TransportFailed;
}

void Server::SendKeepAlives() {
  for (int i = 0; i < maxClients_; ++i) {
    const Slot& slot = slots_[static_cast<std::size_t>(i)];
    if (!slot.connected || slot.lastSendTime + kPacketSendInterval > time_) continue;
    std::array<std::uint8_t, kKeepAliveBodyBytes> body{};
    ByteWriter w(body);
    w.U32(static_cast<std::uint32_t>(i));
    w.U32(static_cast<std::uint32_t>(maxClients_));
    SendToSlot(i, PacketType::KeepAlive, body);
  }
}

void Server::CheckTimeouts() {
  // The loop rereads maxClients_: if a disconnect callback stops the server, it becomes 0 and the
  // loop ends before it touches the emptied slots_.
  for (int i = 0; i < maxClients_; ++i) {
    const Slot& slot = slots_[static_cast<std::size_t>(i)];
    // With a timeout of 5 and the last packet at 10.0, the client is kept at 15.0 and freed at any
    // later time.
    if (slot.connected && slot.timeoutSeconds >= 0 &&
        slot.lastReceiveTime + slot.timeoutSeconds < time_) {
      FreeSlot(i, true);
    }
  }
  const std::uint64_t now = UnixNow();
  for (Mapping& m : mappings_) {
    if (!m.used) continue;
    const bool silent = m.timeoutSeconds >= 0 && m.lastAccessTime + m.timeoutSeconds < time_;
    if (silent || m.expireTimestamp <= now) m = Mapping{};
  }
}

void Server::DisconnectClient(int clientIndex) {
  if (!running_ || !ClientConnected(clientIndex)) return;
  FreeSlot(clientIndex, true);
}

// The order matters. Disconnect packets need the slot's key and address, and they use up
// sequences, so the floor is raised after them. The slot is emptied before the callback, which
// therefore finds the client already gone.
void Server::FreeSlot(int index, bool sendDisconnect) {
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  if (sendDisconnect) {
    for (int i = 0; i < kDisconnectPacketCount; ++i) SendToSlot(index, PacketType::Disconnect, {});
  }
  // Without its mapping, a delayed response from this address cannot claim a slot again.
  RemoveMapping(slot.address);
  slotSequenceFloor_ = std::max(slotSequenceFloor_, slot.sequence);
  freed_[static_cast<std::size_t>(index)] = Freed{true, slot.address, slot.receiveKey, time_};
  slot = Slot{};
  if (onDisconnect_) onDisconnect_(index);
}

int Server::FindSlot(const Address& address) const {
  for (int i = 0; i < maxClients_; ++i) {
    const Slot& s = slots_[static_cast<std::size_t>(i)];
    if (s.connected && s.address == address) return i;
  }
  return -1;
}

int Server::FindSlotByClientId(std::uint64_t clientId) const {
  for (int i = 0; i < maxClients_; ++i) {
    const Slot& s = slots_[static_cast<std::size_t>(i)];
    if (s.connected && s.clientId == clientId) return i;
  }
  return -1;
}

Server::Mapping* Server::FindMapping(const Address& address) {
  for (Mapping& m : mappings_) {
    if (m.used && m.address == address) return &m;
  }
  return nullptr;
}

// Keeps at most one mapping per address: a repeated request refreshes it, and a new token replaces
// its keys. False when the address is new and the table is full.
bool Server::AddMapping(const Address& address, const PrivateConnectToken& token,
                        std::uint64_t expireTimestamp) {
  Mapping* target = FindMapping(address);
  if (target == nullptr) {
    auto it =
        std::find_if(mappings_.begin(), mappings_.end(), [](const Mapping& m) { return !m.used; });
    if (it == mappings_.end()) return false;
    target = &*it;
  }
  target->used = true;
  target->address = address;
  target->sendKey = token.serverToClientKey;
  target->receiveKey = token.clientToServerKey;
  target->timeoutSeconds = token.timeoutSeconds;
  target->lastAccessTime = time_;
  target->expireTimestamp = expireTimestamp;
  return true;
}

void Server::RemoveMapping(const Address& address) {
  if (Mapping* m = FindMapping(address)) *m = Mapping{};
}

// Ties a token, recognised by its tag, to the first address that presents it: repeats from there
// pass, other addresses are refused. The table is bounded, so once it is full a new token
// overwrites the oldest use.
bool Server::AcceptTokenUse(std::span<const std::uint8_t> mac, const Address& address) {
  TokenUse* replace = nullptr;  // a free entry, else the oldest
  for (TokenUse& use : tokenUses_) {
    if (!use.used) {
      if (replace == nullptr || replace->used) replace = &use;
      continue;
    }
    if (std::equal(mac.begin(), mac.end(), use.mac.begin())) return use.address == address;
    // A free entry, once found, stays the choice; in a full table, uses at times 7, 3 and 5 leave
    // the one at 3.
    if (replace == nullptr || (replace->used && use.time < replace->time)) replace = &use;
  }
  if (replace == nullptr) return true;  // not started: no table
  replace->used = true;
  std::copy(mac.begin(), mac.end(), replace->mac.begin());
  replace->address = address;
  replace->time = time_;
  return true;
}

int Server::ConnectedClientCount() const {
  return static_cast<int>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.connected; }));
}

bool Server::ClientConnected(int clientIndex) const {
  return ValidIndex(clientIndex) && slots_[static_cast<std::size_t>(clientIndex)].connected;
}

// Still false when onConnect_ runs: the response that opened the slot does not count, a later
// keep-alive or payload does.
bool Server::ClientConfirmed(int clientIndex) const {
  return ClientConnected(clientIndex) && slots_[static_cast<std::size_t>(clientIndex)].confirmed;
}

std::uint64_t Server::ClientId(int clientIndex) const {
  return ClientConnected(clientIndex) ? slots_[static_cast<std::size_t>(clientIndex)].clientId : 0;
}

// The reference points into the slot, so copy what must outlast the connection. An index without a
// client yields the shared default value.
const UserData& Server::ClientUserData(int clientIndex) const {
  return ClientConnected(clientIndex) ? slots_[static_cast<std::size_t>(clientIndex)].userData
                                      : kNoUserData;
}

const Address& Server::ClientAddress(int clientIndex) const {
  return ClientConnected(clientIndex) ? slots_[static_cast<std::size_t>(clientIndex)].address
                                      : kNoAddress;
}

}  // namespace netcode
